// The play dialog in a real terminal (tmux, 80 x 25) with SDL's disk driver: a real voice file
// is listed, queued with a double click and played, and what the card played is what the card
// kit renders of the file; a piece of music is stopped with Esc from the keyboard.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tmux.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

const std::string cardkit = std::string(VOX_BUILD_DIR) + "/cardkit";

std::vector<std::int16_t> samples_of(const fs::path& file, std::size_t skip)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> s;
    for (std::size_t i = skip; i + 1 < b.size(); i += 2)
        s.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(b[i]) | (static_cast<std::uint8_t>(b[i + 1]) << 8)));
    const auto first = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
    const auto last = std::find_if(s.rbegin(), s.rend(), [](std::int16_t v) { return v != 0; });
    return first == s.end() ? std::vector<std::int16_t>{} : std::vector<std::int16_t>(first, last.base());
}

std::string sgr_click(int col, int row)
{
    const std::string at = std::to_string(col + 1) + ";" + std::to_string(row + 1);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

// Where text stands on the screen: its column (counted in characters) and row, or -1, -1.
std::pair<int, int> find_on_screen(const std::string& screen, const std::string& text)
{
    int row = 0;
    std::size_t line_start = 0;
    for (std::size_t end; (end = screen.find('\n', line_start)) != std::string::npos; line_start = end + 1, ++row) {
        const std::string line = screen.substr(line_start, end - line_start);
        const std::size_t at = line.find(text);
        if (at == std::string::npos)
            continue;
        int col = 0;
        for (std::size_t i = 0; i < at; ++i)
            col += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80; // UTF-8 lead bytes
        return {col, row};
    }
    return {-1, -1};
}

// Rows from to last (inclusive) of a captured screen.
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

    const std::string render = "'" + cardkit + "' render '" + std::string(VOX_TESTDATA_DIR) +
                               "/voc/jetpack-adpcm2.voc' -o '" + (dir / "j.wav").string() + "'";
    const int status = std::system(render.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto expected = samples_of(dir / "j.wav", 44);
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
