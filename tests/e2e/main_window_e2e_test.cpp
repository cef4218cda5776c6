// The workbench's menus, hot keys and commands in a real terminal, at 25 and at 50 rows: every
// item reaches its action and the screen shows the program's texts exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/tmux.h"

using namespace test;

namespace {

// Drives the built workbench by sending keys and mouse reports to a tmux terminal and reading back
// the screen text, its colours and the exit status. The parameterised tests share one fixture,
// which holds the terminal and runs the program from a shell line, so that what the shell prints
// afterwards can be checked too. Each step waits for a text to appear or go before the next key is
// sent, because the program draws in its own time and an early key could reach the wrong box. The
// last test builds its own terminal and folder instead of using the fixture.
const std::string voxbench = std::string(VOX_BUILD_DIR) + "/voxbench";

// The parameter is the terminal's height in rows; the width is 80 in every test. Expected
// positions are worked out from rows(), so one test body serves both heights.
class MainWindow : public testing::TestWithParam<int> {
protected:
    Tmux t;
    int rows() const { return GetParam(); }

    // The shell line echoes the exit status once the program ends. The typed line holds "$?" and
    // no digits, so a later wait for "exit status 99" can match only the real output. The title is
    // awaited first: before the program has drawn anything, the search notice is absent as well,
    // and waiting only for it to go would succeed too early.
    void start(const std::vector<std::pair<std::string, std::string>>& env = {{"SDL_AUDIODRIVER", "dummy"}})
    {
        t = tmux_start(80, rows(), env);
        tmux_line(t, "echo shell before; " + voxbench + "; echo \"exit status $?\"");
        ASSERT_TRUE(tmux_wait_for(t, "Sonatrix V1"));
        ASSERT_TRUE(tmux_wait_gone(t, "Searching for Sound card"));
    }
    // GoogleTest runs this after a failed ASSERT too, so a test that breaks off leaves no terminal
    // behind.
    void TearDown() override { tmux_stop(t); }

    // Waits for a box showing text, checks it is centred on this screen, and closes it with key.
    void expect_box(const std::string& text, const std::string& key = "Enter")
    {
        ASSERT_TRUE(tmux_wait_for(t, text)) << tmux_screen(t);
        const std::string screen = tmux_screen(t);
        const auto at = screen.find(text);
        // The line ends before the text give its row, counted from 0. With 25 rows the middle is
        // 12 and rows 7 to 17 pass; with 50 it is 25 and rows 20 to 30 pass.
        const int row = static_cast<int>(std::count(screen.begin(), screen.begin() + static_cast<long>(at), '\n'));
        EXPECT_NEAR(row, rows() / 2, 5) << text << " in the middle of the screen";
        tmux_keys(t, {key});
        ASSERT_TRUE(tmux_wait_gone(t, text)) << tmux_screen(t);
    }
};

TEST_P(MainWindow, MenuBarAndPullDownsShowTheirTexts)
{
    start();
    const std::string screen = tmux_screen(t);
    const std::string second_row = screen.substr(screen.find('\n') + 1, 80);
    EXPECT_EQ(second_row.substr(0, 17), " File  Utilities ");
    // The 5 counts from the start of the cut-out piece, so Help begins at column 70 of the row.
    EXPECT_EQ(second_row.substr(65, 15).find("Help"), 5u);
    const std::string bottom = [&] {
        std::string s = tmux_screen(t);
        std::size_t line = 0, pos = 0;
        // Steps past rows() - 1 line ends, 24 of them on a 25-row screen, which leaves pos at the
        // start of the last row. When find runs out of line ends, npos + 1 wraps to 0 and stops
        // the loop; the whole screen is then returned, and its texts make the check for blanks
        // fail.
        while (line < static_cast<std::size_t>(rows() - 1) && (pos = s.find('\n', pos) + 1) != 0)
            ++line;
        return s.substr(pos);
    }();
    EXPECT_TRUE(bottom.empty() || bottom.find_first_not_of(" \n") == std::string::npos)
        << "the window fills every row";
    // A blank last row would look the same in plain text if the window stopped short of it, so the
    // background colour has to tell the two apart.
    const auto colours = row_colours(tmux_screen(t, true), rows() - 1);
    ASSERT_EQ(colours.size(), 80u);
    EXPECT_EQ(colours[40].bg, 4) << "blue down to the last row";

    tmux_keys(t, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(t, "Play files    Alt+P"));
    for (const char* item : {"Record files  Alt+R", "DOS Gateway   Alt+G", "About         Alt+A", "Exit          Esc"})
        EXPECT_NE(tmux_screen(t).find(item), std::string::npos) << item;
    // Right closes the open pull-down and moves along the bar without opening the next one; Down
    // does that.
    tmux_keys(t, {"Right"});
    ASSERT_TRUE(tmux_wait_gone(t, "Play files"));
    tmux_keys(t, {"Down"});
    ASSERT_TRUE(tmux_wait_for(t, "Card Status   Alt+S"));
    EXPECT_NE(tmux_screen(t).find("Join Files"), std::string::npos);
    EXPECT_NE(tmux_screen(t).find("Trim File"), std::string::npos);
    tmux_keys(t, {"Escape", "Right", "Down"});
    ASSERT_TRUE(tmux_wait_for(t, "Help   F1"));
    EXPECT_NE(tmux_screen(t).find("Register"), std::string::npos);
}

TEST_P(MainWindow, HotKeysAndMenuItemsReachTheirActions)
{
    start();
    tmux_keys(t, {"M-a"});
    expect_box("Sonatrix V1 sound workbench, version");
    // The first item is already chosen when the menu opens, so three Downs go from Play files past
    // Record files and DOS Gateway to About.
    tmux_keys(t, {"Home", "Enter", "Down", "Down", "Down", "Enter"}); // File, About
    expect_box("Copyright (C) 2026 the voxbench developers");

    tmux_keys(t, {"M-s"});
    ASSERT_TRUE(tmux_wait_for(t, "Sound Blaster Status"));
    // The texts are read before expect_box is called, since that closes the box.
    const std::string status = tmux_screen(t);
    EXPECT_NE(status.find("Sound Blaster installed at 220 hex"), std::string::npos);
    EXPECT_NE(status.find("Interrupt IRQ 7 is used"), std::string::npos);
    EXPECT_NE(status.find("Available:  FM Music 1.00 Creative Voice"), std::string::npos);
    expect_box("Sound Blaster Status");

    tmux_keys(t, {"Home", "Right", "Enter", "Down", "Enter"}); // Utilities, Join Files
    ASSERT_TRUE(tmux_wait_for(t, "Files to join, in this order")) << tmux_screen(t);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "Files to join"));
    tmux_keys(t, {"Home", "Right", "Enter", "Down", "Down", "Enter"}); // Utilities, Trim File
    ASSERT_TRUE(tmux_wait_for(t, "Open File")) << "the file to trim is chosen first\n" << tmux_screen(t);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "Open File"));

    tmux_keys(t, {"F1"});
    ASSERT_TRUE(tmux_wait_for(t, "SONATRIX V1 - THE WORKBENCH"));
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "SONATRIX V1 - THE WORKBENCH"));
    // Left from File, the first title, goes round to Help, the last.
    tmux_keys(t, {"Home", "Left", "Enter", "Down", "Enter"}); // Help, Register
    ASSERT_TRUE(tmux_wait_for(t, "GPL")) << tmux_screen(t);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, " Help "));

    tmux_keys(t, {"Home", "Enter", "Enter"}); // File, Play files
    ASSERT_TRUE(tmux_wait_for(t, "File type")) << tmux_screen(t);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "File type"));
    tmux_keys(t, {"M-p"});
    ASSERT_TRUE(tmux_wait_for(t, "File type")) << tmux_screen(t);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "File type"));
    tmux_keys(t, {"Home", "Enter", "Down", "Enter"}); // File, Record files
    ASSERT_TRUE(tmux_wait_for(t, "Sample Rate")) << tmux_screen(t);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "Sample Rate"));
    tmux_keys(t, {"M-r"});
    ASSERT_TRUE(tmux_wait_for(t, "Sample Rate")) << tmux_screen(t);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "Sample Rate"));

    // Up on the first item has to stay there: four Downs then lead from Play files to Exit. If Up
    // went round to Exit, the same four would end on About.
    tmux_keys(t, {"Home", "Enter", "Up", "Down", "Down", "Down", "Down", "Enter"}); // File, Exit
    ASSERT_TRUE(tmux_wait_for(t, "exit status 99"));
}

TEST_P(MainWindow, MouseOpensAndChoosesMenuItems)
{
    start();
    // Only the press is sent, so the button stays down for the drag that follows.
    tmux_bytes(t, "\x1b[<0;10;2M"); // press on " Utilities"
    ASSERT_TRUE(tmux_wait_for(t, "Card Status   Alt+S")) << tmux_screen(t);
    // Drag down to the second item, back up to the first, release there (rows 1-based here).
    tmux_bytes(t, "\x1b[<32;10;5M\x1b[<32;10;4M\x1b[<0;10;4m");
    ASSERT_TRUE(tmux_wait_for(t, "Sound Blaster Status"));
    // The row follows the centred box: (25 - 9) / 2 + 6 is 14, and (50 - 9) / 2 + 6 is 26 after
    // integer division.
    tmux_bytes(t, sgr_click(39, (rows() - 9) / 2 + 6)); // the OK button of the three-line box
    ASSERT_TRUE(tmux_wait_gone(t, "Sound Blaster Status"));

    tmux_bytes(t, sgr_click(2, 1)); // File stays open after a click on its title
    ASSERT_TRUE(tmux_wait_for(t, "Exit          Esc"));
    tmux_bytes(t, sgr_click(4, 6)); // About
    expect_box("Copyright (C) 2026 the voxbench developers");
    ASSERT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);
}

TEST_P(MainWindow, NoAudioDeviceMeansNoCard)
{
    // SDL has no driver of this name, so sound cannot be opened. The program must report that at
    // the start, again for Alt+S, and still quit in the normal way.
    t = tmux_start(80, rows(), {{"SDL_AUDIODRIVER", "no-such-driver"}});
    tmux_line(t, voxbench + "; echo \"exit status $?\"");
    ASSERT_TRUE(tmux_wait_for(t, "Sound Blaster Card not found")) << tmux_screen(t);
    tmux_keys(t, {"Enter"});
    tmux_keys(t, {"M-s"});
    expect_box("Sound Blaster Card not found");
    ASSERT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);
}

TEST_P(MainWindow, DosGatewayGivesTheTerminalToTheShellAndComesBackOnExit)
{
    // A home without start-up files, so that the shells start at once whatever this machine's
    // user has in theirs.
    char home_pattern[] = "/tmp/voxhome-XXXXXX";
    // mkdtemp writes the finished name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    const std::string home = ::mkdtemp(home_pattern);
    for (const char* shell : {"/bin/bash", "/bin/sh"}) {
        start({{"SDL_AUDIODRIVER", "dummy"}, {"COMSPEC", shell}, {"HOME", home}});
        tmux_keys(t, {"M-g"});
        ASSERT_TRUE(tmux_wait_for(t, "Type EXIT to return")) << shell;
        ASSERT_TRUE(tmux_wait_gone(t, "Sonatrix V1"));
        // Both flags at 0 mean that the workbench has left the alternate screen and switched off
        // mouse reports, so the shell gets a plain terminal.
        EXPECT_EQ(tmux_format(t, "#{alternate_on}#{mouse_any_flag}"), "00") << shell;
        tmux_line(t, "echo inside the 'gate'way"); // the output differs from the typed line
        ASSERT_TRUE(tmux_wait_for(t, "inside the gateway")) << shell << ":\n" << tmux_screen(t);
        // The shells' own command is exit in small letters; this checks that the capitals shown in
        // the notice work too. The second visit below leaves with small letters.
        tmux_line(t, "EXIT");
        ASSERT_TRUE(tmux_wait_for(t, "Sonatrix V1")) << shell << ":\n" << tmux_screen(t);
        ASSERT_TRUE(tmux_wait_gone(t, "Searching for Sound card"));
        EXPECT_EQ(tmux_format(t, "#{alternate_on}"), "1");
        // The workbench is whole again: its menus answer.
        tmux_keys(t, {"Home", "Enter"});
        ASSERT_TRUE(tmux_wait_for(t, "DOS Gateway   Alt+G"));
        tmux_keys(t, {"Down", "Down", "Enter"}); // the DOS Gateway item
        ASSERT_TRUE(tmux_wait_gone(t, "Sonatrix V1"));
        tmux_line(t, "echo second 'visit'");
        ASSERT_TRUE(tmux_wait_for(t, "second visit"));
        tmux_line(t, "exit");
        ASSERT_TRUE(tmux_wait_for(t, "Sonatrix V1"));
        // Leaving by Esc asks first and ends with status 1, whereas the Exit item of the File menu
        // ends with 99.
        tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_for(t, "Exit to DOS?"));
    tmux_keys(t, {"y"});
        ASSERT_TRUE(tmux_wait_for(t, "exit status 1"));
        // The next pass puts a new terminal into t, and TearDown stops only the one t holds at the
        // end, so each pass must stop its own.
        tmux_stop(t);
    }
    std::filesystem::remove_all(home);
}

TEST_P(MainWindow, MissingInterpreterShowsTheRunTimeError)
{
    // The box must carry the system's text for a missing file, and the workbench must stay on the
    // screen and still answer afterwards.
    start({{"SDL_AUDIODRIVER", "dummy"}, {"COMSPEC", "/no/such/interpreter"}});
    tmux_keys(t, {"M-g"});
    expect_box("No such file or directory");
    EXPECT_NE(tmux_screen(t).find("Sonatrix V1"), std::string::npos);
    ASSERT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);
}

// A drive map that leaves the program's folder on no drive: F1 and the play dialog's help still
// show the texts beside the program, not files of the same names in the current directory.
TEST(HelpTexts, FoundBesideTheProgramWhenItsFolderIsOnNoDrive)
{
    char pattern[] = "/tmp/vnXXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    // Decoys with the help files' names, in the folder that is both drive C and the current
    // directory. Their word "stranger" must not turn up on the screen.
    std::ofstream(folder + "/sonatm.hlp") << "a stranger's help text\n";
    std::ofstream(folder + "/sonatp.hlp") << "a stranger's help text\n";
    Tmux t = tmux_start(80, 25, {{"SDL_AUDIODRIVER", "dummy"}, {"DOSDRIVES", "C=" + folder}}, folder);
    ASSERT_TRUE(tmux_start_workbench(t)) << tmux_screen(t);
    tmux_keys(t, {"F1"});
    EXPECT_TRUE(tmux_wait_for(t, "SONATRIX V1 - THE WORKBENCH")) << tmux_screen(t);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, " Help "));
    tmux_keys(t, {"M-p"});
    ASSERT_TRUE(tmux_wait_for(t, "File type")) << tmux_screen(t);
    tmux_keys(t, {"F1"});
    EXPECT_TRUE(tmux_wait_for(t, "PLAYING FILES")) << tmux_screen(t);
    EXPECT_EQ(tmux_screen(t).find("stranger"), std::string::npos);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "PLAYING FILES"));
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "File type"));
    EXPECT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);
    // There is no TearDown here, so the test cleans up itself, ending the terminal before removing
    // the folder it was started in.
    tmux_stop(t);
    std::filesystem::remove_all(folder);
}

// The heights also name the tests, with endings 25Rows and 50Rows, so a failure shows which screen
// it came from.
INSTANTIATE_TEST_SUITE_P(Heights, MainWindow, testing::Values(25, 50),
                         [](const auto& info) { return std::to_string(info.param) + "Rows"; });

} // namespace
