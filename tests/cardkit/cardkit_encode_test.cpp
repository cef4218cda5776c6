// cardkit encode as a user runs it: sound files written with libsndfile, the voice file played
// back through `cardkit render --native` (the voice driver's decoding).
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "cardkit_fixture.h"
#include "sound/adpcm_baseline.h"
#include "sound/voc_codecs.h"

using namespace cardkit_test;

namespace {

// The ASSERT ends this helper alone, so a test goes on after a failed open and fails later on the
// absent file. The samples are interleaved, and sf_write_short counts single samples rather than
// frames, so the vector must hold a whole number of frames.
void write_sound(const std::string& path, int format, int rate, int channels, const std::vector<std::int16_t>& samples)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size())), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

constexpr int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

// Every 16-bit value once; on the right, the same from the top down.
std::vector<std::int16_t> every_value(int channels)
{
    // The right side is -1 minus the left: i = 0 gives -32768 and 32767, i = 65535 gives 32767 and
    // -32768. Swapped or merged channels therefore show up at once.
    std::vector<std::int16_t> s;
    for (int i = 0; i < 65536; ++i) {
        s.push_back(static_cast<std::int16_t>(i - 32768));
        if (channels == 2)
            s.push_back(static_cast<std::int16_t>(32767 - i));
    }
    return s;
}

// A mono tone at half of full scale. The same arguments give the same samples again, so a test can
// rebuild its input to compare with instead of keeping it.
std::vector<std::int16_t> sine(double frequency, double rate, std::size_t count)
{
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<std::int16_t>(std::lround(16384 * std::sin(2 * std::acos(-1.0) * frequency * static_cast<double>(i) / rate)));
    return s;
}

class Encode : public Cardkit {
protected:
    // The arguments are pasted into a shell command line, so callers put single quotes around each
    // path.
    Result encode(const std::string& arguments) const { return run_with("", "encode " + arguments); }
    // The voice file's samples as the voice driver decodes them.
    Wav played(const std::string& voc) const
    {
        // Each call writes the same PLAYED.WAV, so a result holds for the latest voice file only.
        // The file also adds a name to the folder, which matters to tests that compare names().
        const Result r = run_with("", "render '" + path(voc) + "' --native -o '" + path("PLAYED.WAV") + "'");
        EXPECT_EQ(r.status, 0) << r.err;
        return read_wav(path("PLAYED.WAV"));
    }
};

TEST_F(Encode, PcmRoundTripsExactly)
{
    // 5 shares no factor with 256, so i * 5 cut to 8 bits runs through the 256 levels once in
    // every 256 steps, out of order: i = 51 gives 255, i = 52 gives 4.
    std::vector<std::int16_t> levels; // every 8-bit level, 32 times over
    for (int i = 0; i < 8192; ++i)
        levels.push_back(sound::u8_to_linear(static_cast<std::uint8_t>(i * 5)));
    // The right side mirrors the left within the 8-bit levels: -32768 pairs with 32512. Plain
    // negation would give 32768, which does not fit in 16 bits.
    std::vector<std::int16_t> stereo_levels;
    for (const std::int16_t v : levels)
        stereo_levels.insert(stereo_levels.end(), {v, static_cast<std::int16_t>(-v - 256)});
    struct Case {
        const char* name;
        int format;
        int rate;
        int channels;
        const char* codec;
        std::vector<std::int16_t> samples;
    };
    // The pcm8 rates are ones a time constant holds without rounding, or the samples would be
    // resampled and could not match. 8000 Hz is 125 microseconds a sample, a constant of 256 - 125
    // = 131; 20,000 a second is 50 microseconds, a constant of 206.
    const Case cases[] = {
        {"M16.WAV", wav16, 8000, 1, "pcm16", every_value(1)},
        {"S16.WAV", wav16, 44100, 2, "pcm16", every_value(2)},
        {"S16.FLA", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 22050, 2, "pcm16", every_value(2)},
        {"M8.WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, "pcm8", levels},
        // 10,000 Hz stereo is 20,000 samples a second, which a time constant holds exactly.
        {"S8.WAV", wav16, 10000, 2, "pcm8", stereo_levels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_sound(path(c.name), c.format, c.rate, c.channels, c.samples);
        // OUT.VOC is left from the case before, so without --force the second case would be
        // refused.
        const Result r = encode("'" + path(c.name) + "' '" + path("OUT.VOC") + "' --codec " + c.codec + " --force");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, ""); // no note, and no progress line where there is no terminal
        const Wav w = played("OUT.VOC");
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.channels, c.channels);
        // Equality covers the length too: a dropped or padded frame at either end fails.
        EXPECT_TRUE(w.samples == c.samples);
    }
}

TEST_F(Encode, CompandedCodecsGiveTheNearestLevel)
{
    // 8000 Hz is kept as it is and the values rise by one, so sample x + 32768 of the result
    // belongs to input value x. The check below relies on that.
    write_sound(path("IN.WAV"), wav16, 8000, 1, every_value(1));
    struct Law {
        const char* codec;
        std::int16_t (*decode)(std::uint8_t);
    };
    for (const Law law : {Law{"alaw", sound::alaw_to_linear}, Law{"mulaw", sound::mulaw_to_linear}}) {
        SCOPED_TRACE(law.codec);
        ASSERT_EQ(encode("'" + path("IN.WAV") + "' '" + path("OUT.VOC") + "' --codec " + law.codec + " --force").status, 0);
        // The levels the law can express, from its own decoder. Sorting is needed for the binary
        // search below; a level that two codes share does no harm there.
        std::vector<int> levels;
        for (int code = 0; code < 256; ++code)
            levels.push_back(law.decode(static_cast<std::uint8_t>(code)));
        std::sort(levels.begin(), levels.end());
        const Wav w = played("OUT.VOC");
        ASSERT_EQ(w.samples.size(), 65536u);
        for (int x = -32768; x <= 32767; ++x) {
            // The nearest level is either the first one not below x or the one just before it.
            // With neighbours at 8 and 24, x = 10 gives the smaller of 14 and 2. Where no level
            // lies above, 1 << 20 stands in, larger than any distance between 16-bit values, so
            // the lower neighbour wins.
            const auto above = std::lower_bound(levels.begin(), levels.end(), x);
            int nearest = above == levels.end() ? 1 << 20 : *above - x;
            if (above != levels.begin())
                nearest = std::min(nearest, x - *(above - 1));
            // Distances are compared rather than levels, so at a tie, such as 16 between 8 and 24,
            // either choice of the encoder passes.
            ASSERT_EQ(std::abs(w.samples[static_cast<std::size_t>(x + 32768)] - x), nearest) << x;
        }
    }
}

TEST_F(Encode, AdpcmGainsSixDecibelsOverChoosingCodeByCode)
{
    const auto signal = two_tones_and_noise(3 * 8000);
    write_sound(path("IN.WAV"), wav16, 8000, 1, signal);
    using sound::AdpcmPack;
    const std::pair<const char*, AdpcmPack> codecs[] = {
        {"adpcm4", AdpcmPack::four_bit}, {"adpcm2.6", AdpcmPack::two_six_bit}, {"adpcm2", AdpcmPack::two_bit}};
    for (const auto& [codec, pack] : codecs) {
        SCOPED_TRACE(codec);
        const Result r = encode("'" + path("IN.WAV") + "' '" + path("OUT.VOC") + "' --codec " + codec + " --force");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Wav w = played("OUT.VOC");
        EXPECT_EQ(w.rate, 8000);
        // The floor is relative: the baseline encodes the same signal with the same pack, so each
        // codec is held to its own limit. 6 dB more means about a quarter of the noise power.
        EXPECT_GE(snr_db(signal, w.samples), snr_db(signal, greedy_adpcm(pack, signal)) + 6);
    }
}

TEST_F(Encode, StereoInputIsMixedDownForAdpcm)
{
    std::vector<std::int16_t> stereo;
    // The right channel has half the level of the left, so 1000 and 500 mix to 750. An encoder
    // that took one channel alone would be off by 250 in 750, about 9.5 dB, well under the 20 dB
    // asked for below.
    for (const std::int16_t v : sine(500, 8000, 8000))
        stereo.insert(stereo.end(), {v, static_cast<std::int16_t>(v / 2)});
    write_sound(path("IN.WAV"), wav16, 8000, 2, stereo);
    Result r = encode("'" + path("IN.WAV") + "' '" + path("OUT.VOC") + "' --codec adpcm4");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "cardkit: mixing the 2 channels down to mono\n");
    const Wav w = played("OUT.VOC");
    EXPECT_EQ(w.channels, 1);
    std::vector<std::int16_t> mixed;
    for (std::size_t i = 0; i < stereo.size(); i += 2)
        mixed.push_back(static_cast<std::int16_t>((stereo[i] + stereo[i + 1]) / 2));
    EXPECT_GT(snr_db(mixed, w.samples), 20);
    // Mixing down happens when no channel count is given; asking for two outright is an error. The
    // new output name keeps the refusal from being about an existing file.
    r = encode("'" + path("IN.WAV") + "' '" + path("TWO.VOC") + "' --codec adpcm4 --channels 2");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "cardkit: adpcm4 is mono only\n");
}

TEST_F(Encode, RatesATimeConstantCannotHoldAreRoundedAndResampled)
{
    write_sound(path("IN.WAV"), wav16, 11025, 1, sine(1000, 11025, 2 * 11025));
    // 1,000,000 / 11025 is 90.7, so the period is rounded to 91 microseconds: 10989 Hz, stored as
    // 256 - 91 = 165. That byte is at 30, after the 26-byte file header, the block's type and its
    // 3-byte length.
    const Result r = encode("'" + path("IN.WAV") + "' '" + path("OUT.VOC") + "' --codec pcm8");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "cardkit: a type-1 block cannot hold 11025 Hz; encoding at 10989 Hz, the nearest it can\n");
    EXPECT_EQ(read_bytes(path("OUT.VOC"))[30], 165); // the first block's time constant
    const Wav w = played("OUT.VOC");
    EXPECT_EQ(w.rate, 10989);
    EXPECT_NEAR(static_cast<double>(w.samples.size()), 2 * 1e6 / 91, 2);
    // Still the 1000 Hz tone, now at 1,000,000 / 91 Hz, to within 8-bit steps.
    const auto expected = sine(1000, 1e6 / 91, w.samples.size());
    // The resampler has no sound to work with beyond either end, so 50 samples are left out there
    // on both sides of the comparison.
    std::vector<std::int16_t> inner(w.samples.begin() + 50, w.samples.end() - 50);
    EXPECT_GT(snr_db(std::vector<std::int16_t>(expected.begin() + 50, expected.end() - 50), inner), 38);

    // Type-9 blocks hold any rate in their range, and a rate asked for is made.
    write_sound(path("IN8.WAV"), wav16, 8000, 1, sine(1000, 8000, 8000));
    const Result up = encode("'" + path("IN8.WAV") + "' '" + path("UP.VOC") + "' --codec pcm16 --rate 22050");
    ASSERT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(up.err, "");
    const Wav u = played("UP.VOC");
    EXPECT_EQ(u.rate, 22050);
    // One second of input must stay one second: 8000 samples become 22050, give or take the edges.
    EXPECT_NEAR(static_cast<double>(u.samples.size()), 22050, 2);
}

TEST_F(Encode, RefusalsSayWhyAndLeaveNothingBehind)
{
    // 48000 Hz is above the 44100 Hz limit of pcm8 yet fine for pcm16, so the same input serves
    // the refusals by rate and the others.
    write_sound(path("IN.WAV"), wav16, 48000, 1, sine(1000, 48000, 4800));
    write_bytes(path("TEXT.TXT"), Bytes(100, 'x'));
    write_bytes(path("OLD.VOC"), Bytes{1, 2, 3});
    fs::create_directory(path("DIR"));
    // Taken once the inputs and the folder exist, and before played() adds its own file.
    const auto before = names();
    const std::string in = "'" + path("IN.WAV") + "' ", out = " '" + path("NEW.VOC") + "'";
    // Each line has one thing wrong: codec missing or unknown, a rate just outside its range
    // (3999, 44101, 999, 96001), too many channels, an unknown option, an input that is absent or
    // no sound, an output that exists, is a folder even with --force, or lies in no folder.
    for (const std::string& arguments :
         {in + out, in + out + " --codec mp3", in + out + " --codec pcm8", in + out + " --codec pcm8 --rate 3999",
          in + out + " --codec adpcm2 --rate 44101", in + out + " --codec pcm16 --rate 999", in + out + " --codec mulaw --rate 96001",
          in + out + " --codec pcm16 --channels 3", in + out + " --codec adpcm2.6 --channels 2", in + out + " --codec pcm16 --frobnicate",
          "'" + path("NONE.WAV") + "'" + out + " --codec pcm16", "'" + path("TEXT.TXT") + "'" + out + " --codec pcm16",
          in + "'" + path("OLD.VOC") + "' --codec pcm16", in + "'" + path("DIR") + "' --codec pcm16 --force",
          in + "'" + path("NO/NEW.VOC") + "' --codec pcm16"}) {
        SCOPED_TRACE(arguments);
        const Result r = encode(arguments);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(one_line(r.err)) << r.err;
        EXPECT_EQ(names(), before);
    }
    // The names cannot show that an existing file was overwritten, so its contents are checked as
    // well.
    EXPECT_EQ(read_bytes(path("OLD.VOC")), (Bytes{1, 2, 3}));
    EXPECT_EQ(encode(in + "'" + path("OLD.VOC") + "' --codec pcm16").err,
              "cardkit: " + path("OLD.VOC") + " exists (--force replaces it)\n");
    EXPECT_EQ(encode(in + out + " --codec pcm8").err,
              "cardkit: cannot encode pcm8 at 48000 Hz: the sample rate must be 4000 to 44100 Hz\n");

    const Result forced = encode(in + "'" + path("OLD.VOC") + "' --codec pcm16 --force");
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(played("OLD.VOC").samples, sine(1000, 48000, 4800));
}

TEST_F(Encode, CutOffInputGivesTheSoundThatIsThere)
{
    const auto signal = sine(700, 8000, 16000);
    write_sound(path("FULL.WAV"), wav16, 8000, 1, signal);
    Bytes wav = read_bytes(path("FULL.WAV"));
    // 44 bytes of header, 5000 whole samples and one odd byte. The header still promises 16000
    // samples; the odd byte must not become a sample.
    wav.resize(44 + 2 * 5000 + 1); // in the middle of a sample
    write_bytes(path("CUT.WAV"), wav);
    const Result r = encode("'" + path("CUT.WAV") + "' '" + path("OUT.VOC") + "' --codec pcm16");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(played("OUT.VOC").samples, std::vector<std::int16_t>(signal.begin(), signal.begin() + 5000));

    // A file cut off before its sound: nothing to encode, and nothing written.
    wav.resize(44);
    write_bytes(path("EMPTY.WAV"), wav);
    const Result empty = encode("'" + path("EMPTY.WAV") + "' '" + path("NONE.VOC") + "' --codec pcm16");
    EXPECT_NE(empty.status, 0);
    EXPECT_TRUE(one_line(empty.err)) << empty.err;
    EXPECT_FALSE(fs::exists(path("NONE.VOC")));
}

TEST_F(Encode, StoppedRunLeavesNoFile)
{
    // The sound comes through a pipe that stays open, so the run is still going when stopped.
    write_sound(path("IN.WAV"), wav16, 8000, 1, sine(440, 8000, 80000));
    ASSERT_EQ(::mkfifo(path("PIPE.WAV").c_str(), 0600), 0);
    // A shell reports a death by signal as 128 plus its number: 143 for TERM (15), 130 for INT
    // (2). A shell without job control starts background commands with INT ignored, so the second
    // case also needs the tool to set its own handling of it.
    for (const auto& [signal, status] : {std::pair{"TERM", "143\n"}, std::pair{"INT", "130\n"}}) {
        SCOPED_TRACE(signal);
        // The feeder sends less than the whole file, then becomes `sleep`, which holds the pipe
        // open. Its process number is saved before the encoder, the next background command, takes
        // over $!; thanks to exec, killing that number ends the sleep itself.
        const std::string feed = "(head -c 100000 '" + path("IN.WAV") + "'; exec sleep 30) > '" + path("PIPE.WAV") + "' & feeder=$!; ";
        const std::string encoding = "\"$CARDKIT\" encode '" + path("PIPE.WAV") + "' '" + path("OUT.VOC") + "' --codec adpcm4 2>'" +
                                   path("ERR") + "' & ";
        // Stopped once its temporary file is there; it ends by the signal.
        const std::string started = "for i in $(seq 600); do ls -A '" + dir.string() +
                                    "' | grep -q '^\\.OUT\\.VOC\\.' && echo started > '" + path("SEEN") + "' && break; sleep 0.05; done; ";
        run(feed + encoding + started + "kill -" + signal + " $!; wait $!; echo $? > '" + path("STATUS") + "'; kill $feeder");
        // Shows that the signal met a run with its temporary file in place; the wait gives up
        // after 600 tries of 0.05 s, and then SEEN is absent.
        EXPECT_EQ(read_bytes(path("SEEN")), (Bytes{'s', 't', 'a', 'r', 't', 'e', 'd', '\n'}));
        const Bytes got = read_bytes(path("STATUS")), err = read_bytes(path("ERR"));
        EXPECT_EQ(std::string(got.begin(), got.end()), status);
        EXPECT_EQ(std::string(err.begin(), err.end()), "cardkit: stopped; nothing written\n");
        EXPECT_EQ(names(), (std::vector<std::string>{"ERR", "IN.WAV", "PIPE.WAV", "SEEN", "STATUS"}));
        // Left in place, it would let the second round pass this check without its temporary file
        // having appeared.
        fs::remove(path("SEEN"));
    }
}

TEST_F(Encode, ShowsProgressOnATerminal)
{
    write_sound(path("IN.WAV"), wav16, 8000, 1, sine(440, 8000, 8 * 8000));
    // `script` gives the run a terminal and copies what it shows to standard output.
    const Result r =
        run("script -qec \"'$CARDKIT' encode '" + path("IN.WAV") + "' '" + path("OUT.VOC") + "' --codec pcm8\" /dev/null </dev/null");
    // With -e `script` returns the status of the command it ran, so this is the tool's own.
    ASSERT_EQ(r.status, 0) << r.err;
    // The percentages depend on the length of the input: about a sixteenth of the 64000 samples
    // per step, cut to whole numbers. Another length needs other figures here.
    EXPECT_NE(r.out.find("\rcardkit: encoding 6%\rcardkit: encoding 12%"), std::string::npos) << r.out;
    // After 100% the cursor goes back and the line is erased, so the shell's prompt finds it
    // empty.
    EXPECT_NE(r.out.find("\rcardkit: encoding 100%\r\033[K"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(path("OUT.VOC")));
}

} // namespace
