// The output device's own sources: the speaker's square wave and buffers handed over by the
// speech kit, heard through SDL's disk driver.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "pc/card/audio_output.h"
#include "sound/sound_test_support.h"

using namespace sound_test;
using namespace std::chrono_literals;

namespace {

// Fixture that points the audio output at SDL's disk driver, so each test can play through the
// real device code and then examine the raw samples written to a file.
class DiskOutput : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time from writing to one another's
    // file.
    std::string file = (std::filesystem::temp_directory_path() / ("voxaudio-" + std::to_string(::getpid()) + ".raw")).string();
    void SetUp() override
    {
        // SDL picks its driver and file from the environment when audio is opened, so an output
        // left open earlier has to be closed before the variables are set.
        pc::audio::close_output();
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        ASSERT_TRUE(pc::audio::open_output());
        ASSERT_TRUE(pc::audio::output_ready());
    }
    void TearDown() override
    {
        pc::audio::close_output();
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::unsetenv("SDL_DISKAUDIOFILE");
        std::filesystem::remove(file);
    }
    // Left channel of what was played, once the device is closed.
    std::vector<std::int16_t> played()
    {
        // Closing ends the writing, so the file is complete when read. TearDown closes once more,
        // and anything asked of the open device, such as its rate, is read before this call.
        pc::audio::close_output();
        const Bytes b = read_bytes(file);
        std::vector<std::int16_t> left;
        // A frame is four bytes, left then right, low byte first: E8 03 gives 1000. The bound
        // drops a frame cut short at the end.
        for (std::size_t i = 0; i + 3 < b.size(); i += 4)
            left.push_back(static_cast<std::int16_t>(b[i] | (b[i + 1] << 8)));
        return left;
    }
};

TEST_F(DiskOutput, SpeakerSoundsAsASquareWaveOfItsPitch)
{
    pc::audio::set_speaker_tone(true, 1000.0);
    std::this_thread::sleep_for(500ms);
    pc::audio::set_speaker_tone(false, 1000.0);
    const int rate = pc::audio::output_rate();
    const auto left = played();
    std::size_t first = 0, last = 0, rises = 0;
    for (std::size_t i = 1; i < left.size(); ++i) {
        // Counts upward zero crossings, one per period of the wave, remembering the first and
        // last.
        if (left[i - 1] <= 0 && left[i] > 0) {
            if (rises++ == 0)
                first = i;
            last = i;
        }
    }
    // Also guards the division below, which needs at least two crossings.
    ASSERT_GT(rises, 100u);
    // Crossings enclose one period fewer than their number: at 44100 Hz, 500 of them spanning
    // 22006 frames give 499 * 44100 / 22006, about 1000 Hz.
    const double hz = static_cast<double>(rises - 1) * rate / static_cast<double>(last - first);
    EXPECT_NEAR(hz, 1000.0, 5.0);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](std::int16_t v) { return std::abs(v) < 16384; }))
        << "the speaker is not played at full scale";
}

TEST_F(DiskOutput, BuffersPlayInOrderAtTheirOwnRate)
{
    // Two pieces of a 441 Hz sine at 22050 Hz, a quarter of a second each.
    std::vector<std::int16_t> sine(5500); // 110 whole periods
    // A period is 22050 / 441 = 50 samples, so the buffer ends on a whole period and the second
    // copy continues the first without a jump in phase.
    for (std::size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<std::int16_t>(10000 * std::sin(2 * M_PI * 441 * static_cast<double>(i) / 22050));
    ASSERT_TRUE(pc::audio::play_samples(sine.data(), sine.size(), 1, 22050));
    ASSERT_TRUE(pc::audio::play_samples(sine.data(), sine.size(), 1, 22050));
    EXPECT_TRUE(pc::audio::samples_playing());
    const auto start = std::chrono::steady_clock::now();
    pc::audio::wait_samples_done();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(pc::audio::samples_playing());
    // Both pieces last about 0.5 s together and one alone 0.25 s, so this bound fails if the wait
    // ends after the first.
    EXPECT_GT(took, 0.35);
    EXPECT_LT(took, 1.0);
    const int rate = pc::audio::output_rate();
    std::vector<std::int16_t> left = played();
    const auto first = std::find_if(left.begin(), left.end(), [](std::int16_t v) { return v != 0; });
    ASSERT_NE(first, left.end());
    // Where the sine starts: the converter's output may stir a frame or two before it.
    const std::size_t frames = 2 * 5500 * static_cast<std::size_t>(rate) / 22050 - 2;
    // Squared difference from an ideal sine starting at the given frame, over up to 200 frames;
    // the smallest marks the best alignment.
    const auto error_from = [&](std::size_t at) {
        double sum = 0;
        for (std::size_t k = 0; k < 200 && at + k < left.size(); ++k)
            sum += std::pow(left[at + k] - 10000 * std::sin(2 * M_PI * 441 * static_cast<double>(k) / rate), 2);
        return sum;
    };
    std::size_t start_at = static_cast<std::size_t>(first - left.begin());
    for (std::size_t at = start_at > 4 ? start_at - 4 : 0; at < start_at + 4; ++at)
        if (error_from(at) < error_from(start_at))
            start_at = at;
    // Keeps the loop below inside the recording.
    ASSERT_GE(left.size(), start_at + frames);
    // The output follows the sine at the output rate, without a gap between the pieces.
    for (std::size_t k = 0; k < frames; ++k) {
        // At 44100 Hz the sine climbs about 628 per frame near zero, so even a single frame lost
        // or inserted between the pieces exceeds the tolerance of 150.
        const double expected = 10000 * std::sin(2 * M_PI * 441 * static_cast<double>(k) / rate);
        ASSERT_NEAR(left[start_at + k], expected, 150) << "frame " << k;
    }
}

TEST_F(DiskOutput, AudioLibraryLeavesTheSignalsAlone)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction action{};
        // With a null new action this only reads the current handler; SetUp has already opened the
        // audio.
        sigaction(signal, nullptr, &action);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << "signal " << signal;
    }
}

TEST_F(DiskOutput, StopDropsWhatIsQueued)
{
    // Ten seconds of sound, so nearly all of it is still waiting when the stop comes after 100 ms.
    const std::vector<std::int16_t> long_buffer(8000 * 10, 1000);
    ASSERT_TRUE(pc::audio::play_samples(long_buffer.data(), long_buffer.size(), 1, 8000));
    std::this_thread::sleep_for(100ms);
    pc::audio::stop_samples();
    EXPECT_FALSE(pc::audio::samples_playing());
    pc::audio::wait_samples_done(); // returns at once
}

} // namespace
