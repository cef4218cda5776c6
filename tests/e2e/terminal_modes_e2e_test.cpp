// The terminal modes the workbench sets, read from the bytes it writes to a real terminal (a
// pseudo-terminal with an interactive shell in it, the test playing the terminal's part in
// answering questions): the Alt key's setting is saved and set before the screen is taken and put
// back after the screen is given back, and the terminal's own cursor style is given back, on
// every way out. tmux keeps no state for the Alt setting and answers no question about the cursor
// style, so these tests read the bytes themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string voxbench = std::string(VOX_BUILD_DIR) + "/voxbench";

// What the terminal was told, as one letter per mode change: s and r save and restore the Alt
// setting, h sends Alt as an ESC prefix, A and a switch the alternate screen on and off; and the
// cursor styles it was told to show, as their numbers (ESC [ 2 SP q: 2).
std::string mode_changes(const std::string& output)
{
    static const std::pair<std::string, char> changes[] = {
        {"\x1b[?1036s", 's'}, {"\x1b[?1036h", 'h'}, {"\x1b[?1036r", 'r'}, {"\x1b[?1049h", 'A'}, {"\x1b[?1049l", 'a'}};
    std::string letters;
    for (std::size_t at = output.find('\x1b'); at != std::string::npos; at = output.find('\x1b', at + 1)) {
        for (const auto& [sequence, letter] : changes)
            if (output.compare(at, sequence.size(), sequence) == 0)
                letters += letter;
        std::size_t end = at + 2;
        while (end < output.size() && output[end] >= '0' && output[end] <= '9')
            ++end;
        if (output.compare(at, 2, "\x1b[") == 0 && end > at + 2 && output.compare(end, 2, " q") == 0)
            letters += output.substr(at + 2, end - at - 2);
    }
    return letters;
}

// The terminal's answers to the questions for its cursor style and its device attributes, as
// xterm with a steady block cursor gives them.
const std::string steady_block_xterm = "\x1bP1$r2 q\x1b\\\x1b[?64;1;2;6;9;15;18;21;22c";
// The question for the device attributes, the last of the questions when the screen is taken.
const std::string attributes_question = "\x1b[c";

// One visit of the workbench, as the terminal sees it: the steady block given back.
const std::string visit = "shA2ar";

// An interactive shell in a pseudo-terminal of 80 x 25, and everything written to the terminal,
// which answers the questions asked of it with answers (none when empty).
struct ShellPty {
    int master = -1;
    pid_t shell = -1;
    std::string output;
    std::string answers;
    std::size_t questions_answered = 0; // the output read up to the last question answered

    explicit ShellPty(const std::string& home, std::string terminal_answers = steady_block_xterm,
                      const std::string& extra_variable = "VOXTEST=1")
        : answers(std::move(terminal_answers))
    {
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        shell = ::forkpty(&master, nullptr, nullptr, &size);
        if (shell == 0) {
            const std::string home_variable = "HOME=" + home;
            const std::string path = std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
            const char* const environment[] = {"TERM=xterm", "PS1=$ ", "INPUTRC=/dev/null", "SDL_AUDIODRIVER=dummy",
                                               "COMSPEC=/bin/true", home_variable.c_str(), path.c_str(),
                                               extra_variable.c_str(), nullptr};
            ::execle("/bin/bash", "bash", "--norc", "--noprofile", "-i", nullptr, environment);
            ::_exit(127);
        }
    }
    ~ShellPty()
    {
        if (shell > 0) {
            ::kill(shell, SIGKILL);
            ::waitpid(shell, nullptr, 0);
        }
        if (master >= 0)
            ::close(master);
    }

    void type(const std::string& bytes) const { [[maybe_unused]] auto n = ::write(master, bytes.data(), bytes.size()); }

    // Reads what the terminal is told until done() holds; false after timeout_ms without it.
    bool read_until(const std::function<bool()>& done, int timeout_ms = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                return done();
            output.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t at; (at = output.find(attributes_question, questions_answered)) != std::string::npos;) {
                questions_answered = at + attributes_question.size();
                if (!answers.empty())
                    type(answers);
            }
        }
        return true;
    }
    bool wait_for(const std::string& text) { return read_until([&] { return output.find(text) != std::string::npos; }); }
    bool wait_for_modes(const std::string& letters)
    {
        return read_until([&] { return mode_changes(output) == letters; });
    }

    // The program the shell runs in the foreground, or 0.
    pid_t program() const
    {
        std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
        pid_t pid = 0;
        children >> pid;
        return pid;
    }
};

class TerminalModes : public testing::Test {
protected:
    std::string home;
    void SetUp() override
    {
        char pattern[] = "/tmp/vmXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(home); }

    // Starts the workbench from the shell and waits until its screen is up and it has read what
    // the terminal answered (input is read in order: a key typed after the answers is seen after
    // them).
    void start(ShellPty& pty) const
    {
        ASSERT_TRUE(pty.wait_for("$ "));
        pty.type(voxbench + "; echo \"exit status $?\"\r");
        ASSERT_TRUE(pty.wait_for("Sonatrix V1")) << pty.output;
        ASSERT_TRUE(pty.read_until([&] { return pty.program() > 0; }));
        quit_asked(pty);
        const std::size_t from = pty.output.size();
        pty.type("n"); // the main window's File menu takes the focus back
        ASSERT_TRUE(pty.read_until([&] { return pty.output.find("File", from) != std::string::npos; }));
    }
    static void quit_asked(ShellPty& pty)
    {
        pty.type("\x1b");
        const std::size_t from = pty.output.size();
        ASSERT_TRUE(pty.read_until([&] { return pty.output.find("Exit to DOS?", from) != std::string::npos; }));
    }
    // Alt+P, then a click on the play dialog's Files field, which shows the text cursor.
    static void open_files_field(ShellPty& pty)
    {
        pty.type("\x1bp");
        ASSERT_TRUE(pty.wait_for("Files"));
        const std::size_t from = pty.output.size();
        pty.type("\x1b[<0;21;4M\x1b[<0;21;4m");
        ASSERT_TRUE(pty.read_until([&] { return pty.output.find("\x1b[?25h", from) != std::string::npos; }));
    }
    static void quit(ShellPty& pty)
    {
        quit_asked(pty);
        pty.type("y");
    }
};

TEST_F(TerminalModes, AltSettingIsSavedAndSetBeforeTheScreenIsTakenAndPutBackAfter)
{
    ShellPty pty(home);
    start(pty);
    EXPECT_EQ(mode_changes(pty.output), "shA") << "saved and set first";
    quit(pty);
    ASSERT_TRUE(pty.wait_for("exit status 1"));
    EXPECT_EQ(mode_changes(pty.output), visit);
}

struct SignalCase {
    const char* name;
    int signal;
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << "SIG" << c.name; }
};

class TerminalModesOnSignals : public TerminalModes, public testing::WithParamInterface<SignalCase> {};

TEST_P(TerminalModesOnSignals, AltSettingIsPutBack)
{
#if defined(__SANITIZE_ADDRESS__)
    if (GetParam().signal == SIGSEGV)
        GTEST_SKIP() << "the address sanitizer keeps its own crash handler";
#endif
    ShellPty pty(home);
    start(pty);
    ::kill(pty.program(), GetParam().signal);
    EXPECT_TRUE(pty.wait_for_modes(visit)) << mode_changes(pty.output);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalModesOnSignals,
                         testing::Values(SignalCase{"TERM", SIGTERM}, SignalCase{"HUP", SIGHUP},
                                         SignalCase{"QUIT", SIGQUIT}, SignalCase{"SEGV", SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalModes, CtrlCPutsTheAltSettingBack)
{
    ShellPty pty(home);
    start(pty);
    pty.type("\x03");
    EXPECT_TRUE(pty.wait_for_modes(visit)) << mode_changes(pty.output);
}

TEST_F(TerminalModes, CtrlZPutsItBackAndFgSetsItAgain)
{
    ShellPty pty(home);
    start(pty);
    pty.type("\x1a");
    ASSERT_TRUE(pty.wait_for_modes(visit)) << mode_changes(pty.output);
    // The shell's prompt after its report of the stopped job: it reads the next line.
    ASSERT_TRUE(pty.read_until([&] {
        const std::size_t stopped = pty.output.find("Stopped");
        return stopped != std::string::npos && pty.output.find("$ ", stopped) != std::string::npos;
    })) << pty.output;
    pty.type("fg\r");
    ASSERT_TRUE(pty.wait_for_modes(visit + "shA")) << mode_changes(pty.output);
    quit(pty);
    EXPECT_TRUE(pty.wait_for_modes(visit + visit)) << mode_changes(pty.output);
}

TEST_F(TerminalModes, DosGatewayPutsItBackForTheShellAndSetsItAgainAfter)
{
    ShellPty pty(home);
    start(pty);
    pty.type("\x1bg"); // Alt+G, as the terminal sends it; the interpreter (/bin/true) ends at once
    ASSERT_TRUE(pty.wait_for("Type EXIT to return"));
    EXPECT_EQ(mode_changes(pty.output.substr(0, pty.output.find("Type EXIT to return"))), visit)
        << "the interpreter runs with the terminal's own setting";
    ASSERT_TRUE(pty.wait_for_modes(visit + "shA")) << mode_changes(pty.output);
    quit(pty);
    ASSERT_TRUE(pty.wait_for("exit status 1"));
    EXPECT_EQ(mode_changes(pty.output), visit + visit);
}

struct TerminalCase {
    const char* name;
    std::string answers;
    const char* style_given_back;
    friend void PrintTo(const TerminalCase& c, std::ostream* os) { *os << c.name; }
};

class CursorStyleGivenBack : public TerminalModes, public testing::WithParamInterface<TerminalCase> {};

// The play dialog's Files field shows the cursor in a style of the workbench's own where the
// terminal has told its own, which leaving gives back; a terminal that cannot tell keeps its own
// style throughout, and nothing of a style is sent to it.
TEST_P(CursorStyleGivenBack, AfterTheWorkbenchSetItsOwn)
{
    ShellPty pty(home, GetParam().answers);
    start(pty);
    open_files_field(pty);
    pty.type("\x1b");
    quit(pty);
    ASSERT_TRUE(pty.wait_for("exit status 1"));
    const std::string modes = mode_changes(pty.output);
    const std::string given_back = GetParam().style_given_back;
    if (given_back.empty()) {
        EXPECT_EQ(modes, "shAar");
    } else {
        EXPECT_EQ(modes.substr(0, 4), "shA3") << "the field's underline";
        EXPECT_EQ(modes.substr(modes.size() - 3), given_back + "ar") << modes;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, CursorStyleGivenBack,
    testing::Values(TerminalCase{"SteadyBlock", steady_block_xterm, "2"},
                    TerminalCase{"SteadyBar", "\x1bP1$r6 q\x1b\\\x1b[?62;22c", "6"},
                    TerminalCase{"CannotTell", "\x1bP0$r\x1b\\\x1b[?62;22c", ""},
                    TerminalCase{"KnowsNoSuchQuestion", "\x1b[?1;2c", ""}, TerminalCase{"AnswersNothing", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A style answer that comes when the question is over (after the device attributes) is no
// answer: the style given back stays the one the terminal told.
TEST_F(TerminalModes, AnAnswerNobodyAskedForChangesNothing)
{
    ShellPty pty(home);
    start(pty);
    open_files_field(pty);
    pty.type("\x1bP1$r4 q\x1b\\" "ab");
    const std::size_t from = pty.output.size();
    ASSERT_TRUE(pty.read_until([&] { return pty.output.find("ab", from) != std::string::npos; })) << pty.output;
    pty.type("\x1b");
    quit(pty);
    ASSERT_TRUE(pty.wait_for("exit status 1"));
    const std::string modes = mode_changes(pty.output);
    EXPECT_EQ(modes.substr(modes.size() - 3), "2ar") << modes;
}

// Ended before the terminal has answered: the workbench has changed no style, and gives none.
TEST_F(TerminalModes, EndedBeforeAnyAnswerItLeavesTheStyleAlone)
{
    ShellPty pty(home, "");
    ASSERT_TRUE(pty.wait_for("$ "));
    pty.type(voxbench + "; echo \"exit status $?\"\r");
    ASSERT_TRUE(pty.wait_for("Sonatrix V1")) << pty.output;
    ASSERT_TRUE(pty.read_until([&] { return pty.program() > 0; }));
    ::kill(pty.program(), SIGTERM);
    ASSERT_TRUE(pty.wait_for_modes("shAar")) << mode_changes(pty.output);
}

// Inside GNU screen the cursor style is not asked: screen would hand the question's text on to
// its own terminal, which prints it.
TEST_F(TerminalModes, InsideGnuScreenNoQuestionIsAskedThatScreenWouldPrint)
{
    ShellPty pty(home, "\x1b[?1;2c", "STY=1234.pts-1.host");
    start(pty);
    quit(pty);
    ASSERT_TRUE(pty.wait_for("exit status 1"));
    EXPECT_EQ(pty.output.find("$q"), std::string::npos);
    EXPECT_EQ(mode_changes(pty.output), "shAar");
}

TEST_F(TerminalModes, LateAnswerIsNeverTyped)
{
    ShellPty pty(home, "");
    start(pty);
    open_files_field(pty); // its pattern waits to be typed over
    pty.type("\x1bP1$r4 q\x1b\\" "ab");
    const std::size_t from = pty.output.size();
    ASSERT_TRUE(pty.read_until([&] { return pty.output.find("ab", from) != std::string::npos; })) << pty.output;
    EXPECT_EQ(pty.output.find("$r", from), std::string::npos);
    EXPECT_EQ(pty.output.find("4 q", from), std::string::npos);
    pty.type("\x1b");
    quit(pty);
    ASSERT_TRUE(pty.wait_for("exit status 1"));
    const std::string modes = mode_changes(pty.output);
    EXPECT_EQ(modes.substr(modes.size() - 3), "4ar") << modes;
}

TEST_F(TerminalModes, HelpAndVersionLeaveTheTerminalAlone)
{
    ShellPty pty(home);
    ASSERT_TRUE(pty.wait_for("$ "));
    pty.type(voxbench + " --help; echo \"help status $?\"; " + voxbench + " --version; echo \"version status $?\"; " +
             voxbench + " --play; echo \"refusal status $?\"\r");
    ASSERT_TRUE(pty.wait_for("refusal status 2")) << pty.output;
    EXPECT_NE(pty.output.find("Usage: voxbench"), std::string::npos);
    EXPECT_NE(pty.output.find("man voxbench"), std::string::npos);
    EXPECT_NE(pty.output.find("help status 0"), std::string::npos);
    EXPECT_NE(pty.output.find("Sonatrix V1 sound workbench, version "), std::string::npos);
    EXPECT_NE(pty.output.find("version status 0"), std::string::npos);
    EXPECT_NE(pty.output.find("voxbench: unexpected argument '--play'; see voxbench --help\r\nrefusal status 2"),
              std::string::npos);
    EXPECT_EQ(mode_changes(pty.output), "");
}

} // namespace
