// The workbench inside terminal multiplexers: GNU screen (run in a tmux pane) and tmux itself.
// Nothing of the questions the workbench asks its terminal ever shows, and the last picture does
// not stay behind where the alternate screen is not kept; a window shrunk below the text mode
// says so, and comes back whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/tmux.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

const std::string voxbench = std::string(VOX_BUILD_DIR) + "/voxbench";

bool have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null").c_str()) == 0; }

class Multiplexers : public testing::Test {
protected:
    Tmux t;
    fs::path dir;
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "voxmux-XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
    }
    void TearDown() override
    {
        tmux_stop(t);
        fs::remove_all(dir);
    }
    // The workbench in GNU screen in the pane: its process number in `pid`, and after it ends
    // its exit status on screen, which stays up for the test to read.
    void start_in_screen()
    {
        t = tmux_start(80, 26, {{"SDL_AUDIODRIVER", "dummy"}}, dir.string());
        std::ofstream(dir / "run.sh") << "echo $$ > " << (dir / "pid").string() << "\nexec " << voxbench << "\n";
        tmux_line(t, "screen -q -c /dev/null sh -c 'sh " + (dir / "run.sh").string() +
                         "; echo \"exit status $?\"; sleep 60'");
        ASSERT_TRUE(tmux_wait_for(t, "Sonatrix V1", 10000)) << tmux_screen(t);
        if (tmux_wait_for(t, "Card not found", 500))
            tmux_keys(t, {"Enter"});
        ASSERT_TRUE(tmux_wait_gone(t, "Searching for Sound card")) << tmux_screen(t);
    }
    int workbench_pid() const
    {
        int pid = 0;
        std::ifstream(dir / "pid") >> pid;
        return pid;
    }
    void expect_nothing_left(const std::string& status)
    {
        ASSERT_TRUE(tmux_wait_for(t, status)) << tmux_screen(t);
        const std::string screen = tmux_screen(t);
        EXPECT_EQ(screen.find("$q"), std::string::npos) << "no part of a question\n" << screen;
        EXPECT_EQ(screen.find("Sonatrix"), std::string::npos) << "no picture left behind\n" << screen;
        EXPECT_EQ(screen.find("File"), std::string::npos) << screen;
    }
};

TEST_F(Multiplexers, InsideGnuScreenNothingOfTheQuestionsShowsAndNothingIsLeftBehind)
{
    if (!have("screen"))
        GTEST_SKIP() << "GNU screen is not installed (Debian package screen)";
    start_in_screen();
    EXPECT_EQ(tmux_screen(t).find("$q"), std::string::npos) << tmux_screen(t);
    // File, Exit: a lone Esc waits in screen for the next key while the mouse is reported.
    tmux_keys(t, {"Home", "Enter", "Up", "Down", "Down", "Down", "Down", "Enter"});
    expect_nothing_left("exit status 99");
}

TEST_F(Multiplexers, InsideGnuScreenASignalLeavesNothingBehindEither)
{
    if (!have("screen"))
        GTEST_SKIP() << "GNU screen is not installed (Debian package screen)";
    start_in_screen();
    ASSERT_GT(workbench_pid(), 0);
    ::kill(workbench_pid(), SIGTERM);
    expect_nothing_left("exit status 143");
}

TEST_F(Multiplexers, InTmuxNothingOfTheQuestionsShows)
{
    t = tmux_start(80, 25, {{"SDL_AUDIODRIVER", "dummy"}}, dir.string());
    ASSERT_TRUE(tmux_start_workbench(t));
    EXPECT_EQ(tmux_screen(t).find("$q"), std::string::npos);
    ASSERT_TRUE(tmux_end_workbench_by(t, SIGTERM));
    const std::string screen = tmux_screen(t);
    EXPECT_EQ(screen.find("$q"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Sonatrix"), std::string::npos) << screen;
}

TEST_F(Multiplexers, AWindowShrunkBelowTheTextModeSaysSoAndComesBackWhole)
{
    // Started at 132 x 50: the text mode is 80 x 50, its boxes centred on 50 rows.
    t = tmux_start(132, 50, {{"SDL_AUDIODRIVER", "dummy"}}, dir.string());
    ASSERT_TRUE(tmux_start_workbench(t));
    const auto resize = [&](int cols, int rows) {
        std::system(("tmux -f /dev/null -L " + t.socket + " resize-window -t " + t.target + " -x " + std::to_string(cols) +
                     " -y " + std::to_string(rows))
                        .c_str());
    };
    resize(60, 20);
    ASSERT_TRUE(tmux_wait_for(t, "The window is smaller than 80 x 50")) << tmux_screen(t);
    EXPECT_EQ(tmux_screen(t).find("Sonatrix"), std::string::npos) << "no part of the picture";
    tmux_keys(t, {"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tmux_screen(t).find("Exit to DOS?"), std::string::npos) << "no box drawn out of sight\n" << tmux_screen(t);
    EXPECT_NE(tmux_screen(t).find("The window is smaller"), std::string::npos);
    resize(132, 50);
    ASSERT_TRUE(tmux_wait_for(t, "Exit to DOS?")) << tmux_screen(t);
    const auto [col, row] = find_on_screen(tmux_screen(t), "Exit to DOS?");
    EXPECT_GT(row, 18) << "centred on the 50 rows\n" << tmux_screen(t);
    EXPECT_NE(tmux_screen(t).find("Sonatrix V1"), std::string::npos);
    tmux_keys(t, {"y"});
    ASSERT_TRUE(tmux_wait_for(t, "exit status 1")) << tmux_screen(t);
}

} // namespace
