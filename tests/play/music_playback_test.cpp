// Music playback on the real FM driver, heard through SDL's disk driver: the key loop, the
// transposition that carries over, loading, music files that follow their tempo, and music
// files that must be refused.
#include <gtest/gtest.h>

#include "app/music_driver.h"
#include "app/music_playback.h"
#include "play_support.h"
#include "sound/cmf_test_support.h"

using namespace play_test;

namespace {

// Sign changes of the left channel in the first 0.4 s: a measure of pitch.
double crossings(const Samples& s)
{
    int count = 0;
    const std::size_t frames = std::min<std::size_t>(s.size() / 2, 44100 * 4 / 10);
    for (std::size_t i = 1; i < frames; ++i)
        count += (s[2 * i - 2] < 0) != (s[2 * i] < 0);
    return count;
}

class MusicPlayback : public Workbench {
protected:
    void SetUp() override
    {
        write_bytes(host("c/SOUNDS/CHORD.CMF"), chord_cmf());
        write_bytes(host("c/SOUNDS/SONG.CMF"), read_bytes(data_file("cmf/2.cmf")));
        start_workbench();
        // The driver keeps a transposition between pieces, as the program's offset does.
        transpose_offset = 0;
        music_transpose(0);
    }

    // Plays a file; each time the key loop finds no key, the next step may feed some.
    std::int16_t play_with_steps(const std::string& name, std::vector<std::function<void()>> steps)
    {
        std::size_t next = 0;
        pc::console::on_timed_wait([&] {
            if (next < steps.size())
                steps[next++]();
        });
        std::int16_t answer = -1;
        EXPECT_TRUE(test::run([&] { answer = play_music_file(name); }));
        pc::console::on_timed_wait(nullptr);
        return answer;
    }
};

TEST_F(MusicPlayback, PlaysToItsEndWithoutAKey)
{
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(play_with_steps("C:\\SOUNDS\\CHORD.CMF", {}), 1);
    EXPECT_GT(seconds_since(begun), 0.45) << "48 ticks at 96 a second";
    EXPECT_LT(seconds_since(begun), 3.0);
    EXPECT_EQ(music_status_byte.load(), 0);
    EXPECT_TRUE(music_image.empty()) << "the memory is given back";
    EXPECT_GT(trimmed(played()).size() / 2, 44100u * 4 / 10);
}

TEST_F(MusicPlayback, EscStopsAtOnceAndKeysNeverReachTheDialogs)
{
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(play_with_steps("C:\\SOUNDS\\SONG.CMF", {[] { feed("x\x1b"); }}), 1);
    EXPECT_LT(seconds_since(begun), 2.0);
    EXPECT_FALSE(pc::console::key_waiting()) << "the loop took the keys from the BIOS";
}

TEST_F(MusicPlayback, PauseHoldsTheMusicUntilContinue)
{
    // Half a second of music, paused after a fifth of a second for a second.
    const auto begun = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point paused_at;
    enum { playing, paused, continued } state = playing;
    EXPECT_EQ(play_with_steps("C:\\SOUNDS\\CHORD.CMF", std::vector<std::function<void()>>(500, [&] {
                                  if (state == playing && seconds_since(begun) >= 0.2) {
                                      state = paused;
                                      paused_at = std::chrono::steady_clock::now();
                                      feed("p");
                                  } else if (state == paused && seconds_since(paused_at) >= 1.0) {
                                      state = continued;
                                      feed("c"); // lower case works as upper case
                                  }
                              })),
              1);
    EXPECT_EQ(state, continued);
    EXPECT_GT(seconds_since(begun), 1.4) << "half a second of music around a second of pause";
    EXPECT_GT(longest_silence(trimmed(played())), 44100u * 8 / 10);
}

TEST_F(MusicPlayback, ArrowsTransposeAndTheOffsetCarriesOverToTheNextPiece)
{
    const std::string right = "\x1b[C", left = "\x1b[D";
    std::vector<std::int8_t> seen;
    auto look = [&] { seen.push_back(transpose_offset); };
    EXPECT_EQ(play_with_steps("C:\\SOUNDS\\SONG.CMF", {[&] { feed(right); }, look, [&] { feed(right); }, look,
                                                        [&] { feed(right); }, look, [&] { feed(left); }, look,
                                                        [] { feed("\x1b"); }}),
              1);
    EXPECT_EQ(seen, (std::vector<std::int8_t>{1, 2, 3, 2}));

    // The next piece gets no transposition sent at its start, yet sounds two semitones up: it
    // is what the same chord written two semitones higher renders to.
    pc::audio::close_output();
    EXPECT_EQ(play_with_steps("C:\\SOUNDS\\CHORD.CMF", {}), 1);
    EXPECT_EQ(transpose_offset, 2);
    const Samples out = trimmed(played());
    write_bytes(host("up2.cmf"), chord_cmf(48, 2));
    write_bytes(host("same.cmf"), chord_cmf(48, 0));
    const double heard = crossings(out);
    const double up = crossings(trimmed(rendered(host("up2.cmf"), host("up2.wav"))));
    const double same = crossings(trimmed(rendered(host("same.cmf"), host("same.wav"))));
    EXPECT_GT(up / same, 1.08) << "two semitones are 12 % higher";
    EXPECT_NEAR(heard / up, 1.0, 0.02) << "heard " << heard << ", two semitones up " << up << ", as written " << same;

    // Its first Right arrow sends 3.
    play_with_steps("C:\\SOUNDS\\SONG.CMF", {[&] { feed(right + "\x1b"); }});
    EXPECT_EQ(transpose_offset, 3);
}

TEST_F(MusicPlayback, OffsetWrapsInEightBits)
{
    transpose_offset = -128;
    play_with_steps("C:\\SOUNDS\\SONG.CMF", {[] { feed("\x1b[D\x1b"); }});
    EXPECT_EQ(transpose_offset, 127);
}

// Files whose header points outside them, or gives no tick rate, or that are no music files,
// are refused without a sound; the dialog shows their name.
TEST_F(MusicPlayback, BrokenHeadersAreRefused)
{
    Bytes no_ticks = chord_cmf();
    no_ticks[12] = 0;
    Bytes past_end = chord_cmf();
    past_end[8] = 0xFF; // music block at 255, beyond the file
    write_bytes(host("c/SOUNDS/NOTICKS.CMF"), no_ticks);
    write_bytes(host("c/SOUNDS/PASTEND.CMF"), past_end);
    write_bytes(host("c/SOUNDS/OFFSETS.CMF"), read_bytes(data_file("cmf/bad-offsets.cmf")));
    write_bytes(host("c/SOUNDS/COUNT.CMF"), read_bytes(data_file("cmf/bad-instrument-count.cmf")));
    write_bytes(host("c/SOUNDS/NOTCTMF.CMF"), read_bytes(data_file("cmf/not-ctmf.cmf")));
    file("c/SOUNDS/EMPTY.CMF");
    for (const char* name : {"NOTICKS.CMF", "PASTEND.CMF", "OFFSETS.CMF", "COUNT.CMF", "NOTCTMF.CMF", "EMPTY.CMF"}) {
        EXPECT_EQ(play_with_steps(std::string("C:\\SOUNDS\\") + name, {}), 0) << name;
        EXPECT_EQ(music_status_byte.load(), 0) << name;
        EXPECT_TRUE(music_image.empty()) << name;
    }
    EXPECT_EQ(trimmed(played()), Samples{}) << "nothing sounded";
}

TEST_F(MusicPlayback, MusicFileOfTheVariantLastsWhatItsTempoEventsSay)
{
    // About 2 s by its tempo events, 19.5 s at the header's 96 ticks a second.
    const sound_test::TempoSong song;
    write_bytes(host("c/SOUNDS/VARIANT.CMF"), song.file());
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(play_with_steps("C:\\SOUNDS\\VARIANT.CMF", {}), 1);
    EXPECT_LT(seconds_since(begun), 8.0);
    const double heard = static_cast<double>(trimmed(played()).size()) / 2 / 44100;
    EXPECT_GT(heard, song.seconds_by_tempo() * 0.99);
    EXPECT_LT(heard, song.seconds_by_tempo() + 0.5) << "the song and the release of its last note";
}

TEST_F(MusicPlayback, LabelPastTheEndOfTheFileIsNoReasonToRefuseIt)
{
    Bytes labelled = chord_cmf();
    labelled[14] = 0x00, labelled[15] = 0x5F; // the title at 24320, in a file of 58 bytes
    write_bytes(host("c/SOUNDS/LABELLED.CMF"), labelled);
    EXPECT_EQ(play_with_steps("C:\\SOUNDS\\LABELLED.CMF", {}), 1);
    EXPECT_GT(trimmed(played()).size() / 2, 44100u * 4 / 10);
}

TEST_F(MusicPlayback, MissingFileIsPassedOverSilently)
{
    EXPECT_EQ(play_with_steps("C:\\SOUNDS\\NOPE.CMF", {}), 1);
    EXPECT_EQ(play_with_steps("C:\\SOUNDS", {}), 1) << "a directory cannot be opened as a file";
}

TEST_F(MusicPlayback, NoSoundDeviceMeansTheDriverCannotStart)
{
    pc::audio::close_output();
    ::setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    EXPECT_EQ(play_with_steps("C:\\SOUNDS\\CHORD.CMF", {}), 0);
}

TEST_F(MusicPlayback, LargeFileIsLoadedWholeAndAnOversizedOneIsRefused)
{
    Bytes big = chord_cmf();
    for (std::size_t i = big.size(); i < 200000; ++i)
        big.push_back(static_cast<std::uint8_t>(i * 7 + i / 251));
    write_bytes(host("c/SOUNDS/BIG.CMF"), big);
    ASSERT_TRUE(load_music_image("C:\\SOUNDS\\BIG.CMF"));
    EXPECT_EQ(music_image, big) << "the bytes past 64 KB follow on without a gap";

    big.resize(0xFFFF * 16 + 1);
    write_bytes(host("c/SOUNDS/HUGE.CMF"), big);
    EXPECT_FALSE(load_music_image("C:\\SOUNDS\\HUGE.CMF")) << "more than one DOS memory block can hold";
    EXPECT_TRUE(music_image.empty());
    big.resize(0xFFFF * 16);
    write_bytes(host("c/SOUNDS/HUGE.CMF"), big);
    EXPECT_TRUE(load_music_image("C:\\SOUNDS\\HUGE.CMF"));
}

} // namespace
