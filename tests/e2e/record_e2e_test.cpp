// Recording in a real terminal (tmux, 80 x 25): the record dialog, the Open File dialog and the
// recording box on the screen, with the card's input read from a file of known samples through
// SDL's disk driver, and the voice file that comes out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "folder_names.h"
#include "sound/sound_test_support.h"
#include "sound/voc_reader.h"
#include "stop_signals.h"
#include "support/tmux.h"

using namespace test;
namespace fs = std::filesystem;

namespace {


class RecordInATerminal : public testing::Test {
protected:
    Tmux t;
    fs::path folder;
    sound_test::Bytes input = sound_test::Bytes(200000);

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "voxrec-e2e-XXXXXX").string();
        folder = fs::canonical(::mkdtemp(pattern.data()));
        std::uint32_t x = 77;
        for (auto& b : input) // no stretch of this repeats
            b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
        sound_test::write_bytes((folder / "mic.raw").string(), input);
        t = tmux_start(80, 25,
                       {{"SDL_AUDIODRIVER", "disk"},
                        {"SDL_DISKAUDIOINFILE", (folder / "mic.raw").string()},
                        {"SDL_DISKAUDIOFILE", played_file()},
                        {"DOSDRIVES", "C=" + folder.string()}},
                       folder.string());
        ASSERT_TRUE(tmux_start_workbench(t)) << tmux_screen(t);
        tmux_keys(t, {"M-r"});
        // The dialog is drawn whole once its name and its rate stand (a paint may be caught half way).
        ASSERT_TRUE(tmux_wait_for(t, "Sample Rate  8000")) << tmux_screen(t);
        ASSERT_TRUE(tmux_wait_for(t, "C:\\untitled.voc")) << tmux_screen(t);
    }

    // Closes the record dialog, then the workbench.
    void leave()
    {
        tmux_keys(t, {"Escape"});
        ASSERT_TRUE(tmux_wait_gone(t, "Sample Rate")) << tmux_screen(t);
        ASSERT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);
    }
    void TearDown() override
    {
        tmux_stop(t);
        fs::remove_all(folder);
        fs::remove(played_file());
    }

    // What the card plays goes beside the drive's folder, not into it.
    std::string played_file() const { return folder.string() + ".played.raw"; }

    // One row of the screen.
    std::string row(int r)
    {
        const std::string screen = tmux_screen(t);
        std::size_t start = 0;
        for (int i = 0; i < r; ++i)
            start = screen.find('\n', start) + 1;
        return screen.substr(start, screen.find('\n', start) - start);
    }

    // The screen column at which text first stands in row r (the capture is UTF-8); -1 when it
    // is not there.
    int column_of(const std::string& text, int r)
    {
        const std::string line = row(r);
        const std::size_t at = line.find(text);
        if (at == std::string::npos)
            return -1;
        return static_cast<int>(std::count_if(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(at),
                                              [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    }

    void choose(const std::string& name)
    {
        tmux_keys(t, {"M-f"});
        ASSERT_TRUE(tmux_wait_for(t, "Open File")) << tmux_screen(t);
        tmux_line(t, name); // and Enter
        ASSERT_TRUE(tmux_wait_gone(t, "Open File")) << tmux_screen(t);
    }
};

TEST_F(RecordInATerminal, RecordsTheInputIntoTheChosenFileAtTheChosenRate)
{
    EXPECT_EQ(column_of("C:\\untitled.voc", 2), 20) << tmux_screen(t);
    EXPECT_NE(row(10).find("Sample Rate  8000"), std::string::npos);

    // Up three times and once more: the rate stops at 11000.
    tmux_keys(t, {"d", "Enter", "Enter", "Enter", "Enter"});
    ASSERT_TRUE(tmux_wait_for(t, "Sample Rate 11000")) << tmux_screen(t);

    choose("take1");
    ASSERT_TRUE(tmux_wait_for(t, "C:\\take1.voc"));
    EXPECT_EQ(column_of("C:\\take1.voc", 2), 22);

    tmux_keys(t, {"r", "Enter"});
    ASSERT_TRUE(tmux_wait_for(t, "Recording Voice")) << tmux_screen(t);
    const std::string box = tmux_screen(t);
    EXPECT_NE(box.find("Attention!"), std::string::npos);
    EXPECT_NE(box.find("Stop"), std::string::npos);
    EXPECT_NE(box.find("Pause"), std::string::npos);
    EXPECT_NE(box.find("Continue"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    tmux_keys(t, {"s"});
    ASSERT_TRUE(tmux_wait_gone(t, "Attention!")) << tmux_screen(t);
    EXPECT_NE(tmux_screen(t).find("Sample Rate 11000"), std::string::npos) << "the dialog stays, as it was";

    leave();

    const sound_test::Decoded d = sound_test::decode(sound_test::read_bytes((folder / "take1.voc").string()));
    ASSERT_EQ(d.open, sound::VocOpen::ok);
    EXPECT_FALSE(d.failed);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].rate, sound::voc_rate_from_tc(sound::voc_tc_from_rate(11000)));
    sound_test::Bytes samples;
    for (const std::int16_t v : d.all())
        samples.push_back(static_cast<std::uint8_t>(v / 256 + 128));
    EXPECT_GT(samples.size(), 11000u) << "a second at least";
    ASSERT_LE(samples.size(), input.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), input.begin())) << "exactly the input's first samples";
}

TEST_F(RecordInATerminal, ExistingFileIsQuestionedAndNoGivesBackTheFirstName)
{
    sound_test::write_bytes((folder / "take1.voc").string(), {1, 2, 3});
    choose("take1");
    ASSERT_TRUE(tmux_wait_for(t, "File C:\\take1.voc already exits, record over?")) << tmux_screen(t);
    EXPECT_NE(tmux_screen(t).find("Warning !"), std::string::npos);
    tmux_keys(t, {"n"});
    ASSERT_TRUE(tmux_wait_gone(t, "record over?"));
    ASSERT_TRUE(tmux_wait_for(t, "C:\\untitled.voc")) << tmux_screen(t);
    EXPECT_EQ(column_of("C:\\untitled.voc", 2), 20) << tmux_screen(t);
    EXPECT_EQ(sound_test::read_bytes((folder / "take1.voc").string()), (sound_test::Bytes{1, 2, 3})) << "untouched";

    leave();
}

class RecordEndedBySignal : public RecordInATerminal, public testing::WithParamInterface<StopSignal> {
protected:
    std::vector<std::string> listing() const { return folder_names(folder); }

    // The samples of a recording, which must be a complete voice file of the input's first samples.
    sound_test::Bytes recorded(const sound_test::Bytes& file) const
    {
        // Every block lies whole inside the file, as long as its header says, and a terminator
        // ends them (a reader would play a file cut short as far as it goes, and say nothing).
        std::size_t at = 26;
        while (at + 4 <= file.size() && file[at] != 0)
            at += 4 + (file[at + 1] | file[at + 2] << 8 | file[at + 3] << 16);
        EXPECT_TRUE(at < file.size() && file[at] == 0) << "the blocks end in a terminator inside the file";
        const sound_test::Decoded d = sound_test::decode(file);
        EXPECT_EQ(d.open, sound::VocOpen::ok);
        EXPECT_FALSE(d.failed) << "every block whole, its size as it says";
        sound_test::Bytes samples;
        for (const std::int16_t v : d.all())
            samples.push_back(static_cast<std::uint8_t>(v / 256 + 128));
        EXPECT_LE(samples.size(), input.size());
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), input.begin())) << "the input's first samples";
        return samples;
    }
};

// A recording that runs when a signal ends the workbench stays a voice file of what came in.
TEST_P(RecordEndedBySignal, LeavesAVoiceFileOfWhatCameIn)
{
    choose("take1");
    tmux_keys(t, {"r", "Enter"});
    ASSERT_TRUE(tmux_wait_for(t, "Recording Voice")) << tmux_screen(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(tmux_end_workbench_by(t, GetParam().signal)) << tmux_screen(t);
    EXPECT_EQ(listing(), (std::vector<std::string>{"mic.raw", "take1.voc"}));
    EXPECT_GT(recorded(sound_test::read_bytes((folder / "take1.voc").string())).size(), 8000u)
        << "a second at 8000 Hz at least";
}

// A recording over a file goes into a new file, which takes the file's name once the input
// runs. A signal before that (here the start waits for a microphone that never answers: a FIFO
// nobody writes) leaves the old file as it was and no new one.
TEST_P(RecordEndedBySignal, BeforeTheInputRunsLeavesTheDiskAsItWas)
{
    const sound_test::Bytes old = {1, 2, 3};
    sound_test::write_bytes((folder / "take1.voc").string(), old);
    fs::remove(folder / "mic.raw");
    ASSERT_EQ(::mkfifo((folder / "mic.raw").c_str(), 0600), 0);
    choose("take1");
    ASSERT_TRUE(tmux_wait_for(t, "record over?")) << tmux_screen(t);
    tmux_keys(t, {"y"});
    ASSERT_TRUE(tmux_wait_gone(t, "record over?")) << tmux_screen(t);
    tmux_keys(t, {"r", "Enter"});
    bool starting = false; // the new file is there: the start waits for the input
    for (int i = 0; i < 500 && !starting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        starting = listing().size() > 2;
    }
    ASSERT_TRUE(starting) << tmux_screen(t);
    ASSERT_TRUE(tmux_end_workbench_by(t, GetParam().signal)) << tmux_screen(t);
    EXPECT_EQ(listing(), (std::vector<std::string>{"mic.raw", "take1.voc"}));
    EXPECT_EQ(sound_test::read_bytes((folder / "take1.voc").string()), old);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordEndedBySignal,
                         testing::ValuesIn(stop_signals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
