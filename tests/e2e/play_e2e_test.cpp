// The play dialog in a real terminal (tmux, 80 x 25) with SDL's disk driver: a real voice file
// is listed, queued with a double click and played, and what the card played is what the card
// kit renders of the file; a piece of music is stopped with Esc from the keyboard.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sound_files.h"
#include "support/tmux.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

// The play queue's rows.
constexpr int queue_first_row = 14, queue_last_row = 20;

// Waits up to five seconds for text to show in the play queue.
bool wait_in_queue(const Tmux& t, const std::string& text)
{
    for (int tries = 0; tries < 100; ++tries) {
        if (screen_rows(tmux_screen(t), queue_first_row, queue_last_row).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class PlayInTerminal : public testing::Test {
protected:
    Tmux t;
    fs::path dir;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "voxplay-XXXXXX").string();
        dir = fs::canonical(::mkdtemp(pattern.data()));
        // C: is the test's own folder, D: the shared test data.
        t = tmux_start(80, 25,
                       {{"SDL_AUDIODRIVER", "disk"},
                        {"SDL_DISKAUDIOFILE", (dir / "played.raw").string()},
                        {"DOSDRIVES", "C=" + dir.string() + ";D=" + std::string(VOX_TESTDATA_DIR)}},
                       dir.string());
        ASSERT_TRUE(tmux_start_workbench(t)) << tmux_screen(t);
        tmux_keys(t, {"M-p"});
        ASSERT_TRUE(tmux_wait_for(t, "File type")) << tmux_screen(t);
    }

    // Closes the play dialog, then the workbench.
    void leave()
    {
        tmux_keys(t, {"Escape"});
        ASSERT_TRUE(tmux_wait_gone(t, "File type")) << tmux_screen(t);
        ASSERT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);
    }
    void TearDown() override
    {
        tmux_stop(t);
        fs::remove_all(dir);
    }

    // Clears the Files field and types text into it, then Enter.
    void type_into_field(const std::string& text)
    {
        tmux_bytes(t, sgr_click(20, 3));
        tmux_keys(t, {"End"});
        for (int i = 0; i < 15; ++i)
            tmux_keys(t, {"BSpace"});
        tmux_bytes(t, text + "\r");
    }
};

TEST_F(PlayInTerminal, VoiceFileQueuedWithADoubleClickPlaysExactlyAsRendered)
{
    type_into_field("D:\\VOC\\*.VOC");
    ASSERT_TRUE(tmux_wait_for(t, "JETP~50P.VOC")) << tmux_screen(t);
    EXPECT_TRUE(tmux_wait_for(t, "D:\\VOC")) << "the directory label";
    const auto [col, row] = find_on_screen(tmux_screen(t), "JETP~50P.VOC");
    ASSERT_GE(row, 0);
    tmux_bytes(t, sgr_click(col, row) + sgr_click(col, row));
    ASSERT_TRUE(wait_in_queue(t, "D:\\VOC\\JETP~50P.VOC")) << "queued under its full path\n" << tmux_screen(t);

    tmux_bytes(t, sgr_click(24, 23)); // Play
    ASSERT_TRUE(tmux_wait_for(t, "Playing voice file")) << tmux_screen(t);
    const std::string playing = tmux_screen(t);
    EXPECT_NE(playing.find("Attention!"), std::string::npos);
    EXPECT_NE(playing.find("Outputting D:\\VOC\\JETP~50P.VOC"), std::string::npos) << playing;
    // 17541 samples at 8000 Hz: the box closes by itself once they have played.
    ASSERT_TRUE(tmux_wait_gone(t, "Playing voice file", 8000));
    EXPECT_TRUE(tmux_wait_gone(t, "Outputting")) << "the status line is hidden again";
    EXPECT_EQ(screen_rows(tmux_screen(t), queue_first_row, queue_last_row).find("JETPAC"), std::string::npos)
        << "the queue is empty after playing";

    leave();

    const auto expected = rendered_samples(std::string(VOX_TESTDATA_DIR) + "/voc/jetpack-adpcm2.voc", dir / "j.wav");
    ASSERT_GT(expected.size(), 40000u);
    EXPECT_EQ(samples_of(dir / "played.raw", 0), expected);
}

TEST_F(PlayInTerminal, MusicStopsWithEscFromTheKeyboardAndTheDialogComesBack)
{
    // 2.cmf plays for more than two minutes.
    type_into_field("D:\\CMF\\2.CMF");
    ASSERT_TRUE(wait_in_queue(t, "D:\\CMF\\2.CMF")) << tmux_screen(t);
    tmux_bytes(t, sgr_click(24, 23)); // Play
    ASSERT_TRUE(tmux_wait_for(t, "Outputting D:\\CMF\\2.CMF")) << tmux_screen(t);
    tmux_keys(t, {"Right"});
    tmux_keys(t, {"p"});
    tmux_keys(t, {"c"});
    EXPECT_FALSE(tmux_wait_gone(t, "Outputting", 500)) << "P and C leave it playing";
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "Outputting", 3000)) << "Esc stopped the music";
    EXPECT_FALSE(tmux_wait_for(t, "Error", 300)) << "the keys went to the music, not to the dialog";
    EXPECT_NE(tmux_screen(t).find("File type"), std::string::npos) << "the dialog stays open: Esc stopped the music only";
    EXPECT_EQ(screen_rows(tmux_screen(t), queue_first_row, queue_last_row).find("2.CMF"), std::string::npos)
        << "the queue is empty after playing";

    leave();
    EXPECT_GT(fs::file_size(dir / "played.raw"), 0u);
}

} // namespace
