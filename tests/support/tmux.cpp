/*
 * Runs programs in a real terminal by way of tmux, types at them and reads back what they show.
 * tmux_start gives each test a server of its own, and each later call is a separate tmux process
 * that reaches it through the socket name in Tmux. Programs draw in their own time, so tests send
 * input and then poll with tmux_wait_for or tmux_wait_gone. The rest takes captured text apart
 * into colours, positions and rows, or starts and ends the workbench. tmux_stop has to be called
 * to end the server.
 */
#include "support/tmux.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test {

namespace {

// Runs tmux with the arguments, returns what it printed.
std::string run_tmux(const Tmux& t, std::vector<std::string> args)
{
    // -f /dev/null keeps the user's own tmux settings out, and -L selects the private server.
    std::vector<std::string> all = {"tmux", "-f", "/dev/null", "-L", t.socket};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of all, so it is filled only after the last of them has been
    // added.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execvp("tmux", argv.data());
        // _exit leaves without flushing the output buffers copied from the test program or running
        // its exit handlers. The parent ignores the 127, so a tmux that cannot be started looks
        // like one that printed nothing.
        _exit(127);
    }
    // While the parent holds its own copy of the write end, the read loop would never see the end
    // of the output.
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    // Waiting comes after reading: a child with more output than the pipe holds could not finish
    // otherwise.
    waitpid(pid, &status, 0);
    return text;
}

} // namespace

Tmux tmux_start(int cols, int rows, const std::vector<std::pair<std::string, std::string>>& env,
                const std::string& folder)
{
    static std::atomic<int> counter{0};
    Tmux t;
    // The process id keeps test programs running side by side apart, and the counter does so for
    // several servers within one of them.
    t.socket = "voxtest-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    // The pane's TERM is fixed, whatever this tmux's default: screen, of eight colours.
    std::vector<std::string> args = {"set-option", "-g", "default-terminal", "screen", ";",
                                     "new-session", "-d", "-s", t.target, "-x", std::to_string(cols),
                                     "-y", std::to_string(rows)};
    if (!folder.empty()) {
        args.push_back("-c");
        args.push_back(folder);
    }
    for (const auto& [name, value] : env) {
        args.push_back("-e");
        args.push_back(name + "=" + value);
    }
    args.push_back("/bin/sh");
    run_tmux(t, args);
    // The status line would take a row from the pane; with it off, the window is set to the full
    // size once more.
    run_tmux(t, {"set-option", "-t", t.target, "status", "off"});
    run_tmux(t, {"resize-window", "-t", t.target, "-x", std::to_string(cols), "-y", std::to_string(rows)});
    return t;
}

void tmux_stop(Tmux& t)
{
    run_tmux(t, {"kill-server"});
}

void tmux_line(const Tmux& t, const std::string& line)
{
    // -l sends the text as it stands, so a line that happens to spell a key name is still typed
    // out. Enter has to be a key and therefore needs a call of its own.
    run_tmux(t, {"send-keys", "-t", t.target, "-l", line});
    run_tmux(t, {"send-keys", "-t", t.target, "Enter"});
}

void tmux_keys(const Tmux& t, const std::vector<std::string>& keys)
{
    // Without -l, names such as Escape or C-c are sent as those keys.
    std::vector<std::string> args = {"send-keys", "-t", t.target};
    args.insert(args.end(), keys.begin(), keys.end());
    run_tmux(t, args);
}

void tmux_bytes(const Tmux& t, const std::string& bytes)
{
    std::vector<std::string> args = {"send-keys", "-t", t.target, "-H"};
    char hex[3];
    // unsigned char keeps bytes from 0x80 up at two digits: 0xE9 becomes "e9", which with its
    // closing zero just fills hex.
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.emplace_back(hex);
    }
    run_tmux(t, args);
}

void tmux_paste(const Tmux& t, const std::string& text)
{
    // The "--" lets text begin with a dash without being read as an option; -d below drops the
    // buffer once it is pasted.
    run_tmux(t, {"set-buffer", "-b", "paste", "--", text});
    run_tmux(t, {"paste-buffer", "-d", "-b", "paste", "-t", t.target});
}

std::string tmux_screen(const Tmux& t, bool with_colours)
{
    std::vector<std::string> args = {"capture-pane", "-p", "-t", t.target};
    if (with_colours)
        args.insert(args.begin() + 1, {"-e", "-N"});
    return run_tmux(t, args);
}

// Looks at the screen every 50 ms until the text shows. With a timeout of 0 it returns false
// without looking.
bool tmux_wait_for(const Tmux& t, const std::string& text, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (tmux_screen(t).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Succeeds on the first screen without the text, even if the text has not appeared yet. Wait for
// something that comes with or after the text before calling this.
bool tmux_wait_gone(const Tmux& t, const std::string& text, int timeout_ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        if (tmux_screen(t).find(text) == std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::string tmux_format(const Tmux& t, const std::string& format)
{
    std::string out = run_tmux(t, {"display-message", "-p", "-t", t.target, format});
    // tmux ends its answer with a newline, which would spoil a value that is compared or put into
    // a command.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace test

namespace test {

namespace {

// Applies one SGR parameter list to the current colours.
void apply_sgr(const std::string& params, CellColours& c)
{
    std::vector<int> p;
    std::size_t i = 0;
    // The <= lets an empty list, or an empty part at the end, count as one 0: ESC[m is a reset,
    // and "31;" is 31 and then a reset.
    while (i <= params.size()) {
        const std::size_t j = params.find(';', i);
        const std::string part = params.substr(i, j == std::string::npos ? std::string::npos : j - i);
        p.push_back(part.empty() ? 0 : std::stoi(part));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    // Codes apply from left to right: "0;33;44" resets, then sets foreground 3 and background 4.
    // Bright colours follow the eight plain ones, so 91 gives 9. Codes not listed, such as bold,
    // change nothing.
    for (std::size_t k = 0; k < p.size(); ++k) {
        const int v = p[k];
        if (v == 0)
            c = CellColours{};
        else if (v >= 30 && v <= 37)
            c.fg = v - 30;
        else if (v >= 90 && v <= 97)
            c.fg = v - 90 + 8;
        else if (v == 39)
            c.fg = -1;
        else if (v >= 40 && v <= 47)
            c.bg = v - 40;
        else if (v >= 100 && v <= 107)
            c.bg = v - 100 + 8;
        else if (v == 49)
            c.bg = -1;
        else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
            (v == 38 ? c.fg : c.bg) = p[k + 2];
            // Steps over the 5 and the colour number; in "38;5;31" the 31 would otherwise be taken
            // for a red foreground.
            k += 2;
        }
    }
}

} // namespace

std::vector<CellColours> row_colours(const std::string& captured, int row)
{
    // Colours carry over from line to line in a capture, so replay every line up to the row.
    std::vector<CellColours> cells;
    CellColours current;
    int line = 0;
    std::size_t i = 0;
    while (i < captured.size() && line <= row) {
        const char ch = captured[i];
        if (ch == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (ch == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
            // A sequence runs up to its first byte from 0x40 to 0x7E. Only those ending in m
            // change colours; the others are skipped and produce no cell.
            std::size_t end = i + 2;
            while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E))
                ++end;
            if (end < captured.size() && captured[end] == 'm')
                apply_sgr(captured.substr(i + 2, end - i - 2), current);
            i = end + 1;
            continue;
        }
        // One cell per UTF-8 character.
        const auto b = static_cast<unsigned char>(ch);
        // The first byte tells the length: a line-drawing character starts with 0xE2, and 0xE2 >>
        // 4 is 14, so its three bytes make one cell.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
        if (line == row)
            cells.push_back(current);
        i += len;
    }
    return cells;
}

// Finds the newest child of the pane's shell, which is the program started last. The result is 0
// if there is none, and callers have to check for that.
int tmux_child_pid(const Tmux& t)
{
    const std::string shell = tmux_format(t, "#{pane_pid}");
    FILE* p = popen(("pgrep -n -P " + shell).c_str(), "r");
    if (p == nullptr)
        return 0;
    int pid = 0;
    if (std::fscanf(p, "%d", &pid) != 1)
        pid = 0;
    pclose(p);
    return pid;
}

} // namespace test

namespace test {

bool tmux_start_workbench(const Tmux& t)
{
    // The shell prints the exit status once the program ends, and the functions below wait for it.
    // The typed line itself shows "$?" and no number, so it does not satisfy them.
    tmux_line(t, std::string(VOX_BUILD_DIR) + "/voxbench; echo \"exit status $?\"");
    // The title is awaited first; before the program has drawn anything, the search notice would
    // count as gone.
    return tmux_wait_for(t, "Sonatrix V1") && tmux_wait_gone(t, "Searching for Sound card");
}

bool tmux_quit_workbench(const Tmux& t)
{
    tmux_keys(t, {"Escape"});
    if (!tmux_wait_for(t, "Exit to DOS?"))
        return false;
    tmux_keys(t, {"y"});
    return tmux_wait_for(t, "exit status 1");
}

bool tmux_end_workbench_by(const Tmux& t, int signal)
{
    if (signal == SIGINT) {
        tmux_keys(t, {"C-c"});
        // The shell drops the rest of a command line whose program died of Ctrl-C: ask it.
        if (!tmux_wait_gone(t, "Sonatrix V1"))
            return false;
        // Typed only once the title has gone, since until then the keys would go to the program
        // and not to the shell.
        tmux_line(t, "echo \"exit status $?\"");
    } else {
        const int pid = tmux_child_pid(t);
        // The check on pid matters: kill with 0 would signal the test's own process group.
        if (pid <= 0 || ::kill(pid, signal) != 0)
            return false;
    }
    // A shell reports death by a signal as 128 plus its number, so SIGTERM, 15, gives 143.
    return tmux_wait_for(t, "exit status " + std::to_string(128 + signal));
}

} // namespace test

namespace test {

std::string sgr_click(int col, int row)
{
    const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

// Returns the column and row of the first match, both counted from 0 and ready for sgr_click, or
// -1, -1 if there is none. Only lines that end in a newline are searched.
std::pair<int, int> find_on_screen(const std::string& screen, const std::string& text)
{
    int row = 0;
    std::size_t line_start = 0;
    for (std::size_t end; (end = screen.find('\n', line_start)) != std::string::npos; line_start = end + 1, ++row) {
        const std::string line = screen.substr(line_start, end - line_start);
        const std::size_t at = line.find(text);
        if (at == std::string::npos)
            continue;
        // The match is a byte offset, but a column is a character. Bytes of the form 10xxxxxx
        // continue a character and are not counted: after one three-byte line character and a
        // space, offset 4 is column 2.
        int col = 0;
        for (std::size_t i = 0; i < at; ++i)
            col += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80; // UTF-8 lead bytes
        return {col, row};
    }
    return {-1, -1};
}

// Both first and last are included, and each row keeps its newline. Rows beyond the end of the
// capture add nothing.
std::string screen_rows(const std::string& screen, int first, int last)
{
    std::string out;
    int row = 0;
    std::size_t start = 0;
    for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1, ++row)
        if (row >= first && row <= last)
            out += screen.substr(start, end - start + 1);
    return out;
}

} // namespace test
