#include "support/tmux.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test {

namespace {

// Runs tmux with the arguments, returns what it printed.
std::string run_tmux(const Tmux& t, std::vector<std::string> args)
{
    std::vector<std::string> all = {"tmux", "-f", "/dev/null", "-L", t.socket};
    all.insert(all.end(), args.begin(), args.end());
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
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

} // namespace

Tmux tmux_start(int cols, int rows, const std::vector<std::pair<std::string, std::string>>& env,
                const std::string& folder)
{
    static std::atomic<int> counter{0};
    Tmux t;
    t.socket = "voxtest-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::vector<std::string> args = {"new-session", "-d", "-s", t.target, "-x", std::to_string(cols),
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
    run_tmux(t, {"send-keys", "-t", t.target, "-l", line});
    run_tmux(t, {"send-keys", "-t", t.target, "Enter"});
}

void tmux_keys(const Tmux& t, const std::vector<std::string>& keys)
{
    std::vector<std::string> args = {"send-keys", "-t", t.target};
    args.insert(args.end(), keys.begin(), keys.end());
    run_tmux(t, args);
}

void tmux_bytes(const Tmux& t, const std::string& bytes)
{
    std::vector<std::string> args = {"send-keys", "-t", t.target, "-H"};
    char hex[3];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.emplace_back(hex);
    }
    run_tmux(t, args);
}

std::string tmux_screen(const Tmux& t, bool with_colours)
{
    std::vector<std::string> args = {"capture-pane", "-p", "-t", t.target};
    if (with_colours)
        args.insert(args.begin() + 1, "-e");
    return run_tmux(t, args);
}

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
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace test
