// The workbench in a real terminal (tmux, 80 x 25): what the user sees, the exit box, the exit
// status, and the terminal given back afterwards on every way out.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/tmux.h"

using namespace test;

namespace {

// Runs the built program from a shell inside tmux, drives it with keys, signals or resizes, and
// judges it by the screen text, the cells' colours and tmux's own record of the terminal's modes.
// The shell echoes $? after the program, so the exit status is read off the screen like other
// text. The Workbench fixture keeps the session in t: a session has to be started before keys are
// sent or the screen is read, and TearDown() ends it. The colour and signal fixtures only add a
// parameter to it.
const std::string voxbench = std::string(VOX_BUILD_DIR) + "/voxbench";

// PC colours as the terminal's ANSI palette numbers.
constexpr int ansi_blue = 4, ansi_red = 1, ansi_bright_white = 15, ansi_bright_yellow = 11, ansi_white = 7,
              ansi_black = 0;

class Workbench : public testing::Test {
protected:
    Tmux t;
    // environment: assignments put before the command, "TERM=xterm-256color" for example.
    void start(int cols = 80, int rows = 25, const std::string& environment = "")
    {
        t = tmux_start(cols, rows, {{"SDL_AUDIODRIVER", "dummy"}});
        // The first echo leaves a mark on the shell's screen that expect_terminal_given_back()
        // looks for later. An assignment in environment holds for the program alone, not for the
        // shell. The typed command shows a literal $?, so a wait for a status with its number
        // cannot be met by the command line itself.
        tmux_line(t, "echo shell before; " + environment + " " + voxbench + "; echo \"exit status $?\"");
        ASSERT_TRUE(tmux_wait_for(t, "Sonatrix V1"));
        // Without a usable sound device the card search reports a missing card: put it away.
        if (tmux_wait_for(t, "Card not found", 300))
            tmux_keys(t, {"Enter"});
        // The search box has to be off the screen first, so that a test's first keys and colour
        // readings meet the plain window.
        ASSERT_TRUE(tmux_wait_gone(t, "Searching for Sound card"));
    }
    void TearDown() override { tmux_stop(t); }

    // The status line is printed by the shell once the program has ended, so waiting for it first
    // keeps the checks below from reading modes the running program still has set.
    void expect_terminal_given_back(const std::string& status_line)
    {
        ASSERT_TRUE(tmux_wait_for(t, status_line)) << tmux_screen(t);
        const std::string screen = tmux_screen(t);
        EXPECT_NE(screen.find("shell before"), std::string::npos) << "the shell's screen is back";
        EXPECT_EQ(screen.find("Sonatrix"), std::string::npos);
        EXPECT_EQ(tmux_format(t, "#{alternate_on}"), "0");
        // Each flag prints as 0 or 1 and the four are joined, so a single mode left on, such as
        // 0001 for SGR reports, fails the comparison.
        EXPECT_EQ(tmux_format(t, "#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}#{mouse_sgr_flag}"),
                  "0000")
            << "no mouse reporting left on";
        EXPECT_EQ(tmux_format(t, "#{cursor_flag}"), "1") << "the cursor is visible again";
    }
};

TEST_F(Workbench, TitleBarOverTheWindowAndExitBoxWithYesAndNo)
{
    start();
    const std::string screen = tmux_screen(t);
    // The title has 11 characters, and (80 - 11) / 2 rounds down to 34 blanks before it. The
    // comparison is exact, so other text in the row fails it too.
    EXPECT_EQ(screen.substr(0, screen.find('\n')), std::string(34, ' ') + "Sonatrix V1");
    const std::string coloured = tmux_screen(t, true);
    const auto title = row_colours(coloured, 0);
    // A fatal check, because the lines below index columns 0 and 40. Column 40 falls inside the
    // title, which covers 34 to 44.
    ASSERT_EQ(title.size(), 80u);
    EXPECT_EQ(title[0].bg, ansi_red);
    EXPECT_EQ(title[40].fg, ansi_bright_white);
    const auto body = row_colours(coloured, 12);
    ASSERT_EQ(body.size(), 80u);
    for (const auto& c : body)
        ASSERT_EQ(c.bg, ansi_blue) << "the window's body is blue from edge to edge";

    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(t, "Exit to DOS?"));
    // The box: columns 25 to 54, rows 9 to 16; Yes at 30 to 38 and No at 42 to 50 on row 13.
    auto buttons = row_colours(tmux_screen(t, true), 13);
    // Columns 34 and 46 are the middles of the two buttons, (30 + 38) / 2 and (42 + 50) / 2, so
    // they hit the captions and not the padding.
    EXPECT_EQ(buttons[34].fg, ansi_bright_yellow) << "Yes has the focus";
    EXPECT_EQ(buttons[34].bg, ansi_white);
    EXPECT_EQ(buttons[46].fg, ansi_black);
    tmux_keys(t, {"Tab"});
    // Tab changes colours but no text, so there is nothing for tmux_wait_for() to wait on; a fixed
    // pause stands in.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    buttons = row_colours(tmux_screen(t, true), 13);
    EXPECT_EQ(buttons[34].fg, ansi_black);
    EXPECT_EQ(buttons[46].fg, ansi_bright_yellow) << "Tab moved the focus to No";

    tmux_keys(t, {"n"});
    ASSERT_TRUE(tmux_wait_gone(t, "Exit to DOS?"));
    EXPECT_NE(tmux_screen(t).find("Sonatrix V1"), std::string::npos) << "N goes on";

    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(t, "Exit to DOS?"));
    tmux_keys(t, {"y"});
    expect_terminal_given_back("exit status 1");
}

struct ColourCase {
    const char* name;
    const char* environment;
    int red, blue, bright_white; // the title's background, the body's, the title's text
    // GoogleTest finds PrintTo by argument type and shows this name for the parameter in its
    // output.
    friend void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }
};

// Workbench already derives from testing::Test, so only WithParamInterface is added; TestWithParam
// would bring in a second Test base.
class WorkbenchColours : public Workbench, public testing::WithParamInterface<ColourCase> {};

// A terminal of eight or sixteen colours gets the sixteen of its theme; one of 256 colours (as
// tmux names itself by default) the fixed entries nearest the PC's.
TEST_P(WorkbenchColours, FollowTheTerminal)
{
    start(80, 25, GetParam().environment);
    const std::string coloured = tmux_screen(t, true);
    const auto title = row_colours(coloured, 0);
    ASSERT_EQ(title.size(), 80u);
    EXPECT_EQ(title[0].bg, GetParam().red);
    EXPECT_EQ(title[40].fg, GetParam().bright_white);
    EXPECT_EQ(row_colours(coloured, 12)[40].bg, GetParam().blue);
}

// In the 256-colour cube an entry is 16 + 36r + 6g + b with levels 0 to 5: 124 is red level 3 (16
// + 108), 19 is blue level 3, and 231 is white, all three at 5.
INSTANTIATE_TEST_SUITE_P(Terminals, WorkbenchColours,
                         testing::Values(ColourCase{"Sixteen", "", ansi_red, ansi_blue, ansi_bright_white},
                                         ColourCase{"Tmux256", "TERM=tmux-256color", 124, 19, 231},
                                         ColourCase{"Xterm256", "TERM=xterm-256color", 124, 19, 231},
                                         ColourCase{"NamedOnly", "TERM=foot-256color", 124, 19, 231}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Workbench, TooSmallTerminalGetsAClearMessage)
{
    // Starts its own session, as start() would wait for a title that this run is not expected to
    // show. 70 x 20 is below both limits.
    t = tmux_start(70, 20);
    tmux_line(t, voxbench + "; echo \"exit status $?\"");
    ASSERT_TRUE(tmux_wait_for(t, "exit status 2"));
    EXPECT_NE(tmux_screen(t).find("at least 80 columns and 25 rows"), std::string::npos);
}

// The status is what a shell reports for a death by signal, 128 plus the signal's number: SIGTERM
// is 15, hence 143, and SIGSEGV is 11, hence 139.
struct SignalCase {
    const char* name;
    int signal;
    const char* status;
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << "SIG" << c.name; }
};

class WorkbenchSignals : public Workbench, public testing::WithParamInterface<SignalCase> {};

TEST_P(WorkbenchSignals, TerminalIsGivenBack)
{
#if defined(__SANITIZE_ADDRESS__)
    if (GetParam().signal == SIGSEGV)
        GTEST_SKIP() << "the address sanitizer keeps its own crash handler";
#endif
    start();
    tmux_line(t, ""); // nothing: the workbench has the keyboard
    const int pid = tmux_child_pid(t);
    // Must hold before the kill: a pid of 0 would signal the test's own process group, and -1
    // every process it may signal.
    ASSERT_GT(pid, 0);
    ::kill(pid, GetParam().signal);
    tmux_line(t, "");
    expect_terminal_given_back(std::string("exit status ") + GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Signals, WorkbenchSignals,
                         testing::Values(SignalCase{"TERM", SIGTERM, "143"}, SignalCase{"HUP", SIGHUP, "129"},
                                         SignalCase{"QUIT", SIGQUIT, "131"}, SignalCase{"SEGV", SIGSEGV, "139"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Workbench, CtrlCEndsTheProgramLikeDosAndRestoresTheTerminal)
{
    start();
    tmux_keys(t, {"C-c"});
    // The shell drops the rest of a command line whose program died of Ctrl-C: ask it.
    ASSERT_TRUE(tmux_wait_gone(t, "Sonatrix V1"));
    // Typed only after the title has gone, or the keys would reach the workbench instead of the
    // shell. SIGINT is 2, so the status is 128 + 2.
    tmux_line(t, "echo \"exit status $?\"");
    expect_terminal_given_back("exit status 130");
}

TEST_F(Workbench, CtrlZSuspendsAndFgRepaints)
{
    start();
    tmux_keys(t, {"C-z"});
    ASSERT_TRUE(tmux_wait_gone(t, "Sonatrix V1"));
    // The program is only stopped here, not ended, yet the shell must already have its normal
    // screen and a mouse without reporting.
    EXPECT_EQ(tmux_format(t, "#{alternate_on}"), "0");
    EXPECT_EQ(tmux_format(t, "#{mouse_any_flag}"), "0");
    tmux_line(t, "fg");
    ASSERT_TRUE(tmux_wait_for(t, "Sonatrix V1"));
    EXPECT_NE(tmux_screen(t).find(" File "), std::string::npos) << "the whole screen is back";
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(t, "Exit to DOS?"));
    tmux_keys(t, {"y"});
    ASSERT_TRUE(tmux_wait_for(t, "exit status 1"));
}

TEST_F(Workbench, ResizeRepaintsTheWholeScreen)
{
    start();
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(t, "Exit to DOS?"));
    tmux_format(t, ""); // settle
    std::system(("tmux -L " + t.socket + " resize-window -t main -x 100 -y 30").c_str());
    // Gives the program time to see 100 x 30. Without the pause the two resizes could merge into
    // no change at all, and nothing would be tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::system(("tmux -L " + t.socket + " resize-window -t main -x 80 -y 25").c_str());
    ASSERT_TRUE(tmux_wait_for(t, "Sonatrix V1"));
    // The open exit box has to survive both resizes as well, not just the window beneath it.
    EXPECT_TRUE(tmux_wait_for(t, "Exit to DOS?"));
    tmux_keys(t, {"y"});
    ASSERT_TRUE(tmux_wait_for(t, "exit status 1"));
}

} // namespace
