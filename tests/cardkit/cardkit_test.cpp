// The cardkit tool as a user runs it: real processes, SDL's dummy driver for silence and its
// disk driver to hear what was played and to feed the "microphone" from a file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <tuple>

#include "cardkit_fixture.h"
#include "support/spectrum.h"
#include "sound/cmf_test_support.h"
#include "version.h"

using namespace cardkit_test;

namespace {

// Pairs the bytes low byte first into signed 16-bit samples: 0x34 0x12 becomes 0x1234. The test on
// i + 1 drops an odd last byte instead of reading past the end. Channels stay interleaved, so
// callers halve the size of a stereo capture to get frames.
std::vector<std::int16_t> read_raw16(const std::string& file)
{
    const Bytes b = read_bytes(file);
    std::vector<std::int16_t> s;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        s.push_back(static_cast<std::int16_t>(b[i] | (b[i + 1] << 8)));
    return s;
}

// The part of a recording from its first to its last non-zero sample.
std::vector<std::int16_t> trimmed(const std::vector<std::int16_t>& s)
{
    // Zeros between the two ends stay: {0, 0, 5, 0, 7, 0} gives {5, 0, 7}. The base() of the
    // reverse iterator already points one past the last non-zero sample, which is the end the
    // vector constructor wants.
    const auto first = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
    const auto last = std::find_if(s.rbegin(), s.rend(), [](std::int16_t v) { return v != 0; });
    // With nothing but zeros, first is end() while last.base() is begin(). That range runs
    // backwards, so it must not reach the constructor below.
    if (first == s.end())
        return {};
    return std::vector<std::int16_t>(first, last.base());
}

TEST_F(Cardkit, StatusShowsTheThreeLinesOfTheStatusBox)
{
    struct Case {
        const char* blaster;
        const char* lines;
    };
    // The first case adds no BLASTER and expects port 220 and IRQ 7. The third names interrupt 10:
    // the error then stands in the status text, the line of available drivers is blank, and the
    // exit status is still 0.
    for (const Case c : {Case{"", "Sound Blaster installed at 220 hex\nInterrupt IRQ 7 is used\nAvailable:  FM Music 1.00 Creative Voice\n"},
                         Case{"BLASTER='A240 I5 D1'", "Sound Blaster installed at 240 hex\nInterrupt IRQ 5 is used\nAvailable:  FM Music 1.00 Creative Voice\n"},
                         Case{"BLASTER='A220 I10'", "Sound Blaster installed at 220 hex\nError on interrupt\n\n"}}) {
        // The BLASTER value contains spaces, so each case carries its own single quotes; without
        // them the shell would end the assignment at the first space.
        const Result r = run_with(std::string("SDL_AUDIODRIVER=dummy ") + c.blaster, "status");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.lines);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Cardkit, NoCardWithoutAnAudioDeviceAndNothingElsePrinted)
{
    // Two ways to have no card: an SDL driver that does not exist, and a working dummy driver with
    // BLASTER naming port 280. Both must give the same message and exit status.
    for (const char* environment : {"SDL_AUDIODRIVER=nosuchdriver", "SDL_AUDIODRIVER=dummy BLASTER=A280"}) {
        const Result r = run_with(environment, "status");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "cardkit: Sound Blaster Card not found\n");
    }
    // Other tests here play this same file successfully, so the failure can only come from the
    // missing device.
    const Result r = run_with("SDL_AUDIODRIVER=nosuchdriver", "play '" + data_file("voc/jetpack-adpcm2.voc") + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cardkit: Sound Blaster Card not found\n");
}

TEST_F(Cardkit, BadCommandLinesAndFilesFailWithOneLine)
{
    const std::string voc = "'" + data_file("voc/pcm_u8.voc") + "'";
    const std::string out = " -o '" + path("x.wav") + "'";
    for (const std::string& arguments :
         {std::string(""), std::string("dance"), "render " + voc, "render " + voc + out + " --rate 50",
          "render " + voc + out + " --oplog '" + path("x.log") + "'", "render " + voc + out + " --frobnicate",
          "render '" + data_file("cmf/not-ctmf.cmf") + "'" + out, "render '" + data_file("cmf/bad-offsets.cmf") + "'" + out,
          "render '" + path("missing.voc") + "'" + out, "render " + voc + " -o '" + path("no/such/dir/x.wav") + "'",
          "play '" + data_file("cmf/bad-instrument-count.cmf") + "'", "record '" + path("r.voc") + "'",
          "record '" + path("r.voc") + "' --rate 3000"}) {
        SCOPED_TRACE(arguments);
        const Result r = run_with("SDL_AUDIODRIVER=dummy", arguments);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(one_line(r.err)) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(run_with("SDL_AUDIODRIVER=dummy", "record '" + path("r.voc") + "' --rate 3000").err,
              "cardkit: --rate takes a whole number of Hz from 4000 to 44100\n");
    EXPECT_EQ(run_with("", "render '" + data_file("cmf/not-ctmf.cmf") + "'" + out).err,
              "cardkit: " + data_file("cmf/not-ctmf.cmf") + ": not a voice or music file\n");
}

TEST_F(Cardkit, HelpAndVersionAnswerOnStandardOutput)
{
    const Result help = run_with("", "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* command : {"  status ", "  play FILE ", "  record FILE --rate HZ", "  render FILE -o OUT.wav", "  info [--json] [-r] FILE|FOLDER",
                                "  export SONG.cmf SONG.mid", "  import SONG.mid NEW.cmf --instruments BANK", "man cardkit"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
    const Result version = run_with("", "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "cardkit " VOX_VERSION " (voxbench), build " VOX_BUILD_LABEL "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(Cardkit, RenderNativeWritesTheDecodedSamples)
{
    const HandDecoded hand = two_six_bit_by_hand();
    write_bytes(path("hand.voc"), hand.file);
    struct Case {
        std::string voc;
        int rate;
        std::vector<std::int16_t> samples;
    };
    // The first case is compared with what the decode helper makes of the same file; the second
    // with the samples two_six_bit_by_hand supplies along with its file, which do not pass through
    // decode here.
    for (const Case& c : {Case{data_file("voc/pcm_u8.voc"), 12987, decode(read_bytes(data_file("voc/pcm_u8.voc"))).all()},
                          Case{path("hand.voc"), 4000, hand.samples}}) {
        SCOPED_TRACE(c.voc);
        const Result r = run_with("", "render '" + c.voc + "' --native -o '" + path("out.wav") + "'");
        // Both cases write out.wav, so a failed render has to end the test here; otherwise the
        // second case could read the file left by the first.
        ASSERT_EQ(r.status, 0) << r.err;
        const Wav w = read_wav(path("out.wav"));
        // With --native the file's own rate is kept and the output is mono, unlike the stereo
        // output of a render without it.
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.samples, c.samples);
    }
}

TEST_F(Cardkit, RenderNativeTakesTheRateOfTheFirstSoundAndTimesSilencesByTheirOwn)
{
    // As a real shot sound: 0.2 s of silence at 8000 Hz, then 3098 samples at 22222 Hz (TC 211),
    // 0.1 s of silence at 10000 Hz (TC 156), and the sound once more.
    Bytes sound(3098);
    for (std::size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<std::uint8_t>(128 + 100 * std::sin(static_cast<double>(i) / 3));
    const Bytes voc = VocBuilder()
                          .block(3, {0x3F, 0x06, 131}) // 1600 samples
                          .block(1, cat({{211, 0}, sound}))
                          .block(3, {0xE7, 0x03, 156}) // 1000 samples
                          .block(1, cat({{211, 0}, sound}))
                          .end()
                          .bytes;
    write_bytes(path("SHOT.VOC"), voc);
    const Result r = run_with("", "render '" + path("SHOT.VOC") + "' --native -o '" + path("n.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav w = read_wav(path("n.wav"));
    EXPECT_EQ(w.rate, 22222);
    EXPECT_EQ(w.channels, 1);
    // 0.2 s and 0.1 s of silence at 22222 Hz around the sound as it stands.
    const std::vector<std::int16_t> decoded = decode(read_bytes(path("SHOT.VOC"))).all();
    std::vector<std::int16_t> expected(4444, 0);
    expected.insert(expected.end(), decoded.begin() + 1600, decoded.begin() + 1600 + 3098);
    expected.insert(expected.end(), 2222, 0);
    expected.insert(expected.end(), decoded.end() - 3098, decoded.end());
    EXPECT_EQ(w.samples, expected);
    // The length as played is what info says, at the native rate as at any other.
    const Result info = run_with("", "info --json '" + path("SHOT.VOC") + "'");
    EXPECT_NE(info.out.find("\"duration\":0.578"), std::string::npos) << info.out;
    EXPECT_NEAR(static_cast<double>(w.samples.size()) / 22222, 0.5788, 0.0005);
}

TEST_F(Cardkit, MusicFileOfVersionOneWithItsInstrumentsRightAfterTheHeaderPlays)
{
    // Version 1.0: the header ends with its one-byte instrument count at 0x24, six instruments
    // stand at 0x25 and the music right after them, at 0x85.
    const Bytes music = {0x00, 0xC0, 5, 0x00, 0x90, 60, 110, 0x30, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    Bytes song = cmf_file(music, {0x0100, 48, 96, 6, {}});
    song.erase(song.begin() + 37, song.begin() + 40);
    song[6] = 0x25;
    song[8] = 0x85;
    ASSERT_EQ(song.size(), 0x85 + music.size());
    write_bytes(path("OLD.CMF"), song);
    const Result info = run_with("", "info '" + path("OLD.CMF") + "'");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("version 1.0"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("  tempo                   none\n  instruments             6\n"), std::string::npos)
        << "the instruments stand where a later header keeps its tempo\n" << info.out;
    const Result r = run_with("", "render '" + path("OLD.CMF") + "' -o '" + path("old.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav w = read_wav(path("old.wav"));
    EXPECT_EQ(w.samples.size(), 2u * 22050); // 48 ticks at 96 a second
    EXPECT_GT(*std::max_element(w.samples.begin(), w.samples.end()), 1000) << "instrument 5 sounds";
    EXPECT_EQ(run_with("", "export '" + path("OLD.CMF") + "' '" + path("old.mid") + "'").status, 0);
}

TEST_F(Cardkit, RenderResamplesToTheAskedRateInStereo)
{
    const Result r = run_with("", "render '" + data_file("voc/jetpack-adpcm2.voc") + "' --rate 22050 -o '" + path("j.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav w = read_wav(path("j.wav"));
    EXPECT_EQ(w.rate, 22050);
    EXPECT_EQ(w.channels, 2);
    EXPECT_NEAR(static_cast<double>(w.samples.size() / 2), 17541.0 * 22050 / 8000, 2.0);
    // Output frame k stands at input position k x 8000 / 22050: every 441st frame falls on an
    // input sample, and holds it but for what lies above the band the conversion keeps.
    const auto input = decode(read_bytes(data_file("voc/jetpack-adpcm2.voc"))).all();
    double signal = 0, error = 0;
    for (std::size_t k = 0; k < w.samples.size() / 2; k += 441) { // 441 frames = 160 input samples
        ASSERT_EQ(w.samples[2 * k], w.samples[2 * k + 1]);
        const double v = input[k * 160 / 441];
        signal += v * v;
        error += (w.samples[2 * k] - v) * (w.samples[2 * k] - v);
    }
    EXPECT_LT(10 * std::log10(error / signal), -20) << "the sound at its own places";
}

TEST_F(Cardkit, PlayThroughTheDiskDriverSoundsLikeTheRender)
{
    // Through either DAC, asked for by the option or by the environment.
    const std::string voc = "'" + data_file("voc/jetpack-adpcm2.voc") + "'";
    ASSERT_EQ(run_with("", "render " + voc + " -o '" + path("clean.wav") + "'").status, 0);
    ASSERT_EQ(run_with("", "render " + voc + " --dac card -o '" + path("card.wav") + "'").status, 0);
    const auto clean = trimmed(read_wav(path("clean.wav")).samples), card = trimmed(read_wav(path("card.wav")).samples);
    EXPECT_NE(clean, card);
    const std::string disk = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + path("played.raw") + "'";
    for (const auto& [environment, arguments, expected] :
         {std::tuple{disk, "", &clean}, std::tuple{disk, " --dac card", &card}, std::tuple{disk + " VOXBENCH_DAC=card", "", &card},
          std::tuple{disk + " VOXBENCH_DAC=card", " --dac clean", &clean}}) {
        SCOPED_TRACE(environment + arguments);
        const Result r = run_with(environment, "play " + voc + arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(trimmed(read_raw16(path("played.raw"))) == *expected);
        EXPECT_GT(r.seconds, 2.0); // 17541 samples at 8000 Hz, played in real time
    }
}

TEST_F(Cardkit, EscapeStopsAndPauseHoldsPlayback)
{
    const std::string voc = "'" + data_file("voc/pcm_u8.voc") + "'"; // 9.5 s
    const std::string disk = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + path("played.raw") + "' ";
    // The doubled backslash leaves \033 for the shell's printf, which sends the Escape byte. Keys
    // arrive through a pipe here, so the tool has to read them from a standard input that is no
    // terminal.
    Result r = run("(sleep 0.5; printf '\\033') | " + disk + "\"$CARDKIT\" play " + voc);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.seconds, 7.0) << "stopped long before the 9.5 s of the file";

    // Paused after 0.3 s for 1.5 s: the output holds a long run of silence and then goes on.
    // (The margins leave room for a loaded machine.)
    r = run("(sleep 0.3; printf p; sleep 1.5; printf c; sleep 0.5; printf '\\033') | " + disk + "\"$CARDKIT\" play " + voc);
    EXPECT_EQ(r.status, 0) << r.err;
    // Trimming removes silence at both ends, so a long silent run found below must lie between two
    // stretches of sound. Had playback not gone on after the pause, the silence would have been
    // cut off with the tail.
    const auto played = trimmed(read_raw16(path("played.raw")));
    std::size_t longest = 0, run_length = 0;
    // Steps by stereo frame and counts only frames silent in both channels; a single sounding
    // frame resets the run. Both channels of a voice file carry the same value, so the trim cuts
    // at frame boundaries and i + 1 stays in range.
    for (std::size_t i = 0; i < played.size(); i += 2) {
        run_length = played[i] == 0 && played[i + 1] == 0 ? run_length + 1 : 0;
        longest = std::max(longest, run_length);
    }
    // 22050 frames are 0.5 s, a third of the 1.5 s pause.
    EXPECT_GT(longest, 44100u / 2); // most of the pause
    // More than 2 s of output in a script whose sleeps add up to 2.3 s: the pause has to be there
    // as silence, not left out.
    EXPECT_GT(played.size() / 2, 2 * 44100u);
}

TEST_F(Cardkit, MusicPlaysAndRendersWithItsRegisterLog)
{
    // 0.5 s: a chord of two notes at 96 ticks a second, held 48 ticks.
    Bytes song(40, 0);
    const char sig[] = "CTMF";
    // Copies four characters only, leaving out the literal's closing zero.
    std::copy(sig, sig + 4, song.begin());
    // Header fields are 16 bits, low byte first, and these values fit the low byte. The music
    // starts at offset 40, exactly where the insert below appends it, and the clock runs at 96
    // ticks a second.
    song[4] = 1, song[5] = 1, song[8] = 40, song[10] = 48, song[12] = 96;
    // Each event starts with its delay in ticks. The second note-on and the second note-off leave
    // out their status byte and reuse the one before. Only the first note-off has a delay, 48
    // ticks, and FF 2F 00 ends the song.
    song.insert(song.end(), {0x00, 0x90, 60, 110, 0x00, 64, 110, 48, 0x80, 60, 0, 0, 64, 0, 0, 0xFF, 0x2F, 0x00});
    write_bytes(path("chord.cmf"), song);
    Result r = run_with("", "render '" + path("chord.cmf") + "' -o '" + path("c.wav") + "' --oplog '" + path("c.oplog") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav w = read_wav(path("c.wav"));
    // 48 / 96 s at 44100 Hz is 22050 frames of two channels. The count is exact, so the render
    // stops at the end event and adds no tail for the release.
    EXPECT_EQ(w.samples.size(), 2u * 22050);
    std::ifstream log(path("c.oplog"));
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "init");
    int writes = 0, steps = 0;
    while (std::getline(log, line)) {
        unsigned reg, value;
        // Catches anything after the value. A well-formed line makes sscanf return 2 because
        // nothing is left for %c; trailing text would make it 3 and the line is reported.
        char tail;
        // 96 ticks a second divided by 48 ticks is 2.00, the rate at which the next step would
        // fall due.
        if (line == "r2.00")
            ++steps;
        else if (std::sscanf(line.c_str(), "%x <- %x%c", &reg, &value, &tail) == 2 && reg < 256 && value < 256)
            ++writes;
        else
            ADD_FAILURE() << "not a log line: " << line;
    }
    EXPECT_EQ(steps, 1); // one step, then 48 ticks to the next at 96 ticks a second
    EXPECT_GT(writes, 20);

    r = run_with("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + path("played.raw") + "'", "play '" + path("chord.cmf") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto played = trimmed(read_raw16(path("played.raw")));
    // Asks for 0.4 s of the 0.5 s chord, since trimming may take quiet samples off its ends.
    EXPECT_GT(played.size() / 2, 44100u * 4 / 10);
    EXPECT_LT(r.seconds, 2.0);
}

TEST_F(Cardkit, MusicReachesTheOutputRateWithoutAliasesOfTheChipsOwnRate)
{
    // One note of a plain sine (the modulator silent), B7 at about 3951 Hz, for 5 seconds. The
    // chip makes it at 49716 Hz; brought to 44100 Hz by straight lines, its image at
    // 49716 - 3951 Hz would fold to 1665 Hz at -42 dB.
    const Bytes music = {0x00, 0xC0, 0, 0x00, 0x90, 107, 127, 0x83, 0x60, 0x80, 107, 0, 0x00, 0xFF, 0x2F, 0x00};
    Bytes song = cmf_file(music, {0x0101, 48, 96, 1, {}});
    const Bytes sine_patch = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x00, 0, 0, 0x00, 0, 0, 0, 0, 0};
    std::copy(sine_patch.begin(), sine_patch.end(), song.begin() + 40);
    write_bytes(path("tone.cmf"), song);
    const Result r = run_with("", "render '" + path("tone.cmf") + "' -o '" + path("tone.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav w = read_wav(path("tone.wav"));
    std::vector<double> left;
    for (std::size_t i = 2 * 44100; i < 2 * 3 * 44100; i += 2)
        left.push_back(w.samples[i] / 32768.0);
    // The note's frequency from its rising zero crossings.
    std::size_t first = 0, last = 0, rises = 0;
    for (std::size_t i = 1; i < left.size(); ++i)
        if (left[i - 1] < 0 && left[i] >= 0) {
            const std::size_t at = i;
            if (rises++ == 0)
                first = at;
            last = at;
        }
    const double hz = static_cast<double>(rises - 1) * 44100 / static_cast<double>(last - first);
    ASSERT_NEAR(hz, 3951, 3);
    const double tone = test::amplitude_at(left, 44100, hz);
    ASSERT_GT(tone, 0.05);
    EXPECT_LE(test::decibels(test::amplitude_at(left, 44100, 49716 - 44100 - hz) / tone), -100) << "the image folded back";
}

TEST_F(Cardkit, MusicFileOfTheVariantLastsWhatItsTempoEventsSay)
{
    // About 2 s by its tempo events, 19.5 s at the header's 96 ticks a second.
    const TempoSong song;
    struct Case {
        const char* name;
        std::uint16_t version;
        double seconds;
    };
    // The same song is written twice with only the version passed to file() changed. With 0xFFFF
    // the tempo events must set the length; with 0x0101 they must have no effect and the header's
    // clock counts.
    for (const Case c : {Case{"variant.cmf", 0xFFFF, song.seconds_by_tempo()},
                         Case{"standard.cmf", 0x0101, song.seconds_by_header()}}) {
        SCOPED_TRACE(c.name);
        write_bytes(path(c.name), song.file(c.version));
        const Result r = run_with("", "render '" + path(c.name) + "' -o '" + path("out.wav") + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const double rendered = static_cast<double>(read_wav(path("out.wav")).samples.size()) / 2 / 44100;
        // One percent is about 0.02 s for the short form and 0.2 s for the long one, far less than
        // the gap between the two.
        EXPECT_NEAR(rendered, c.seconds, c.seconds / 100);
    }
    // Played in real time through the driver, it follows the same tempo: the sound lasts the
    // song and the release of its last note.
    const Result r = run_with("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + path("played.raw") + "'",
                              "play '" + path("variant.cmf") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const double played = static_cast<double>(trimmed(read_raw16(path("played.raw"))).size()) / 2 / 44100;
    EXPECT_GT(played, song.seconds_by_tempo() * 0.99);
    EXPECT_LT(played, song.seconds_by_tempo() + 0.5);
    // Playback at the header's clock would need about 19.5 s, so this bound also fails if play
    // ignores the tempo events that render follows.
    EXPECT_LT(r.seconds, 8.0);
}

TEST_F(Cardkit, MusicFileWithALabelPastItsEndPlaysButOneWithoutItsMusicIsRefused)
{
    // One note held for 0x30, that is 48 ticks.
    Bytes labelled = cmf_file({0x00, 0x90, 60, 110, 0x30, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    labelled[14] = 0x00, labelled[15] = 0x5F; // the title at 24320, in a file of 52 bytes
    write_bytes(path("labelled.cmf"), labelled);
    Result r = run_with("", "render '" + path("labelled.cmf") + "' -o '" + path("l.wav") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // The bad title offset costs nothing: the song still renders to its full 0.5 s.
    EXPECT_EQ(read_wav(path("l.wav")).samples.size(), 2u * 22050);
    r = run_with("SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + path("played.raw") + "'", "play '" + path("labelled.cmf") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_GT(trimmed(read_raw16(path("played.raw"))).size() / 2, 44100u * 4 / 10);

    // The copy keeps the bad title offset too, so the error expected below shows that it is the
    // music offset that gets the file refused.
    Bytes cut = labelled;
    cut[8] = 0x00, cut[9] = 0x01; // the music block at 256
    write_bytes(path("cut.cmf"), cut);
    for (const std::string& command : {"render '" + path("cut.cmf") + "' -o '" + path("c.wav") + "'", "play '" + path("cut.cmf") + "'"}) {
        SCOPED_TRACE(command);
        // The dummy driver gives play a card to open, so its failure comes from the file and not
        // from a missing device.
        r = run_with("SDL_AUDIODRIVER=dummy", command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "cardkit: " + path("cut.cmf") + ": music block outside the file\n");
    }
}

TEST_F(Cardkit, RecordingHoldsExactlyWhatCameInAndPlaysItBack)
{
    // 12000 bytes are 1.5 s at 8000 Hz, less than the 2 s recorded, so the input runs out during
    // the recording.
    Bytes input(12000);
    // Multiples of 37 alone would repeat every 256 bytes, and a lost block of that size would go
    // unnoticed. Adding i / 100 shifts the pattern so that such a gap shows.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<std::uint8_t>((i * 37 + i / 100) & 0xFF);
    write_bytes(path("mic.raw"), input);
    const std::string disk = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOINFILE='" + path("mic.raw") + "' SDL_DISKAUDIOFILE='" + path("played.raw") + "'";
    Result r = run_with(disk, "record '" + path("rec.voc") + "' --rate 8000 --seconds 2");
    ASSERT_EQ(r.status, 0) << r.err;
    const Decoded d = decode(read_bytes(path("rec.voc")));
    ASSERT_EQ(d.open, sound::VocOpen::ok);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].rate, 8000u);
    const auto samples = d.all();
    // Guarantees that the loop below covers the whole input and at least one sample of the silence
    // after it.
    ASSERT_GT(samples.size(), input.size());
    // Unsigned 8-bit input is centred on 128 and widened: 128 becomes 0, 255 becomes 32512 and 0
    // becomes -32768.
    for (std::size_t i = 0; i < samples.size(); ++i) // the input, then the silence after its end
        ASSERT_EQ(samples[i], i < input.size() ? (input[i] - 128) * 256 : 0) << "sample " << i;

    ASSERT_EQ(run_with("", "render '" + path("rec.voc") + "' -o '" + path("rec.wav") + "'").status, 0);
    r = run_with(disk, "play '" + path("rec.voc") + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(trimmed(read_raw16(path("played.raw"))), trimmed(read_wav(path("rec.wav")).samples));
}

TEST_F(Cardkit, PausedRecordingLeavesOutWhatCameInMeanwhile)
{
    // 5 s of input at 8000 Hz, while the key script runs for about 2.4 s, so the recording ends
    // before the input does.
    Bytes input(40000);
    std::uint32_t x = 12345;
    for (auto& b : input) // no stretch of this repeats
        b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
    write_bytes(path("mic.raw"), input);
    const Result r = run("(sleep 0.6; printf p; sleep 1.2; printf c; sleep 0.6; printf '\\033') | SDL_AUDIODRIVER=disk SDL_DISKAUDIOINFILE='" +
                         path("mic.raw") + "' SDL_DISKAUDIOFILE='" + path("played.raw") + "' \"$CARDKIT\" record '" + path("rec.voc") + "' --rate 8000");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::uint8_t> got;
    // Undoes the widening of 8-bit samples: -32768 gives 0, 0 gives 128. The decoded values are
    // multiples of 256, so the division loses nothing.
    for (const std::int16_t v : decode(read_bytes(path("rec.voc"))).all())
        got.push_back(static_cast<std::uint8_t>(v / 256 + 128));
    // The recording is the input up to the pause, then the input from where Continue found it.
    const auto split = std::mismatch(got.begin(), got.end(), input.begin()).first - got.begin();
    // At least 0.25 s must match from the start; the pause is sent after 0.6 s, part of which may
    // go on starting up.
    ASSERT_GT(split, 2000);
    // The search below needs 100 recorded samples after the split.
    ASSERT_LT(static_cast<std::size_t>(split) + 100, got.size());
    // Finds where in the input the recording goes on. If the first byte after the pause happens to
    // equal the one expected without a pause, split lands one later, but resumed moves with it and
    // the difference stays the same.
    const auto resumed = std::search(input.begin(), input.end(), got.begin() + split, got.begin() + split + 100) - input.begin();
    EXPECT_GT(resumed - split, 8000 * 8 / 10) << "about 1.2 s of input passed while paused";
    // 1.2 s would be 9600 samples; 6400 to 12800 are accepted.
    EXPECT_LT(resumed - split, 8000 * 16 / 10);
    // After the one gap the rest must follow the input without a break, up to the last recorded
    // sample.
    EXPECT_TRUE(std::equal(got.begin() + split, got.end(), input.begin() + resumed));
}

TEST_F(Cardkit, RecordingEndedBySignalsLeavesAValidFile)
{
    Bytes input(80000);
    // The period of 251 does not divide a power of two, so a lost block of 256 bytes would shift
    // the pattern by 5 and show up below.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<std::uint8_t>(i % 251);
    write_bytes(path("mic.raw"), input);
    // KILL cannot be caught, so the file has to be readable at whatever moment the process dies,
    // with no closing step to rely on. For INT, a shell without job control starts background
    // commands with that signal ignored, so the tool has to install its own handler.
    for (const char* signal : {"KILL", "TERM", "INT"}) {
        SCOPED_TRACE(signal);
        const Result r = run("SDL_AUDIODRIVER=disk SDL_DISKAUDIOINFILE='" + path("mic.raw") + "' SDL_DISKAUDIOFILE='" + path("played.raw") + "' \"$CARDKIT\" record '" +
                             path("rec.voc") + "' --rate 11000 --seconds 20 </dev/null & sleep 1.5; kill -" + signal + " $!; wait");
        const Decoded d = decode(read_bytes(path("rec.voc")));
        ASSERT_EQ(d.open, sound::VocOpen::ok);
        EXPECT_FALSE(d.failed);
        const auto samples = d.all();
        // 5000 samples are about 0.45 s at 11000 Hz, out of 1.5 s before the signal.
        EXPECT_GT(samples.size(), 5000u);
        // The input would last about 7.3 s, so a recording that ran on past the signal is caught
        // here.
        EXPECT_LT(samples.size(), input.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(samples[i], (input[i] - 128) * 256) << "sample " << i;
    }
}

} // namespace

namespace {

TEST_F(Cardkit, JoinAndTrimWriteWhatTheWorkbenchWrites)
{
    const std::string u8 = data_file("voc/pcm_u8.voc");
    const std::string jet = data_file("voc/jetpack-adpcm2.voc");
    Result r = run_with("", "join '" + path("ALL.VOC") + "' '" + u8 + "' '" + jet + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 files joined, 11.70 seconds\n");
    std::vector<std::int16_t> expected = decode(read_bytes(u8)).all();
    const std::vector<std::int16_t> second = decode(read_bytes(jet)).all();
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(decode(read_bytes(path("ALL.VOC"))).all(), expected);

    r = run_with("", "trim '" + jet + "' '" + path("CUT.VOC") + "' --from 0.5 --to 1.5");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 file trimmed, 1.00 seconds\n");
    EXPECT_EQ(decode(read_bytes(path("CUT.VOC"))).all(), std::vector<std::int16_t>(second.begin() + 4000, second.begin() + 12000));

    // An existing output is written over only with --force.
    const Bytes joined = read_bytes(path("ALL.VOC"));
    r = run_with("", "join '" + path("ALL.VOC") + "' '" + jet + "' '" + jet + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cardkit: " + path("ALL.VOC") + " exists (--force replaces it)\n");
    EXPECT_EQ(read_bytes(path("ALL.VOC")), joined);
    r = run_with("", "trim '" + jet + "' '" + path("ALL.VOC") + "' --to 0.25 --force");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(decode(read_bytes(path("ALL.VOC"))).all(), std::vector<std::int16_t>(second.begin(), second.begin() + 2000));
}

// Ctrl-C, SIGTERM and SIGHUP stop a join or trim that runs as Esc stops it in the workbench:
// "stopped", and neither the output nor the file it was being written into is left.
TEST_F(Cardkit, JoinAndTrimStoppedBySignalsLeaveNothingBehind)
{
    fs::create_directory(dir / "work");
    ASSERT_TRUE(make_long_file(path("work/A.VOC")));
    ASSERT_TRUE(make_long_file(path("work/B.VOC")));
    const std::string work = path("work");
    const std::string commands[] = {"join '" + work + "/OUT.VOC' '" + work + "/A.VOC' '" + work + "/B.VOC'",
                                    "trim '" + work + "/A.VOC' '" + work + "/OUT.VOC' --from 340000 --to 340001"};
    for (const std::string& command : commands) {
        for (const char* signal : {"INT", "TERM", "HUP"}) {
            SCOPED_TRACE(command + " SIG" + signal);
            // Sent once the new file has appeared (within 10 s), so the job is caught while it runs.
            const Result r = run("\"$CARDKIT\" " + command + " </dev/null & for i in $(seq 1000); do ls -A '" + work +
                                 "' | grep -q OUT.VOC && break; sleep 0.01; done; kill -" + signal + " $!; wait $!");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "cardkit: stopped\n");
            EXPECT_EQ(names_in(work), (std::vector<std::string>{"A.VOC", "B.VOC"}));
        }
    }
}

TEST_F(Cardkit, JoinAndTrimFailuresLeaveNothingBehind)
{
    const std::string u8 = "'" + data_file("voc/pcm_u8.voc") + "'";
    write_bytes(path("IN.VOC"), read_bytes(data_file("voc/pcm_u8.voc")));
    struct Case {
        std::string arguments;
        std::string error;
    };
    const Case cases[] = {
        {"join '" + path("OUT.VOC") + "' " + u8, ""}, // one file is no join
        {"join '" + path("OUT.VOC") + "' " + u8 + " '" + path("none.voc") + "'", "cannot open " + path("none.voc") + ": No such file or directory"},
        {"join '" + path("OUT.VOC") + "' " + u8 + " '" + data_file("cmf/2.cmf") + "'",
         data_file("cmf/2.cmf") + ": not a Creative Voice File"},
        {"join '" + path("no/dir/OUT.VOC") + "' " + u8 + " " + u8, "cannot create " + path("no/dir/OUT.VOC") + ": No such file or directory"},
        {"trim " + u8 + " '" + path("OUT.VOC") + "' --from 2 --to 1", "--from must come before --to"},
        {"trim " + u8 + " '" + path("OUT.VOC") + "' --from x", "--from takes a number of seconds"},
        {"trim '" + path("IN.VOC") + "' '" + path("IN.VOC") + "' --force", path("IN.VOC") + " is one of the inputs; the output must be another file"},
        {"trim " + u8 + " '" + path("OUT.VOC") + "' --rate 8000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result r = run_with("", c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(one_line(r.err)) << r.err;
        if (!c.error.empty()) {
            EXPECT_EQ(r.err, "cardkit: " + c.error + "\n");
        }
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(path("OUT.VOC")));
        EXPECT_EQ(read_bytes(path("IN.VOC")), read_bytes(data_file("voc/pcm_u8.voc")));
    }
    // Only the input, and the test's own capture of the output.
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"IN.VOC", "stderr", "stdout"}));
}

} // namespace
