// Joining and trimming voice files: every block type and codec of the shared test data and of
// files built here, each decoded before and after, sample for sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "sound_test_support.h"
#include "pc/card/file_streams.h"
#include "sound/voc_edit.h"

using namespace sound_test;
using namespace pc::card;
using namespace sound;
namespace fs = std::filesystem;

namespace {


// ---------------------------------------------------------------------------------------------
// Files built here, for the block types and codecs no shared file has.

Bytes noise(std::size_t n, unsigned seed)
{
    // The fixed seed makes the bytes the same on every run, so a failure can be reproduced. Each
    // value is the low 8 bits of one generator output, which covers all codes an ADPCM stream can
    // hold, clipping included.
    std::mt19937 random(seed);
    Bytes b(n);
    for (auto& v : b)
        v = static_cast<std::uint8_t>(random());
    return b;
}

// A gentle wave in unsigned 8-bit samples.
Bytes wave(std::size_t n, double period)
{
    // The samples stay between 38 and 218 (128 - 90 and 128 + 90), so the cast to an unsigned byte
    // never wraps.
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(128 + 90 * std::sin(static_cast<double>(i) * 6.2832 / period));
    return b;
}

// A type-1 block's data is a rate byte, a pack byte and then the sound. The rate is 1000000 / (256
// - tc): 131 gives 8000 Hz and 156 gives 10000 Hz. For the ADPCM packs (1 to 3) the caller must
// put the reference sample first in data, which is why those samples start with a byte such as
// {128}. A type-2 continuation has neither header nor reference.
Bytes type1(std::uint8_t tc, std::uint8_t pack, const Bytes& data) { return cat({{tc, pack}, data}); }

// Builds the 12 header bytes of a type-9 block, low byte first: rate in four, bits, channels,
// codec in two and four zeros. Here the rate is the plain frame rate, not doubled for stereo as in
// a type-8 block.
Bytes type9(std::uint32_t rate, std::uint8_t bits, std::uint8_t channels, std::uint16_t codec, const Bytes& data)
{
    return cat({{static_cast<std::uint8_t>(rate), static_cast<std::uint8_t>(rate >> 8), static_cast<std::uint8_t>(rate >> 16),
                 static_cast<std::uint8_t>(rate >> 24), bits, channels},
                le16(codec), {0, 0, 0, 0}, data});
}

// The closing zero belongs to the block's data, so the searches for this text in an output also
// check that its terminator came through.
const Bytes text = {'T', 'a', 'k', 'e', ' ', 'o', 'n', 'e', 0};

// Googletest finds PrintTo by its argument's type, so a failing parameterised test shows the
// sample's name instead of a dump of the file's bytes.
struct Sample {
    const char* name;
    Bytes file;
    friend void PrintTo(const Sample& s, std::ostream* os) { *os << s.name; }
};

// Builds the whole list anew on each call, from shared files and from files made here.
// CutsInsideEveryKindOfBlock finds samples by name and has cut times worked out from their block
// lengths, so renaming a sample or changing a length, rate or repeat count here means changing
// that table too. Repeat and silence counts are stored as one less than what plays: le16(2) gives
// three passes, and le16(1999) gives 2000 silent samples.
std::vector<Sample> samples()
{
    std::vector<Sample> all;
    for (const char* name : {"pcm_u8", "adpcm_4bit", "adpcm_2bit", "pcm_s16le_mono", "pcm_alaw", "pcm_mulaw",
                             "truncated-block", "adpcm_26bit-truncated", "jetpack-adpcm2", "cut-short"})
        all.push_back({name, read_bytes(data_file(std::string("voc/") + name + ".voc"))});
    // Silence, a marker and a text between 8-bit blocks at 8000 Hz (TC 131).
    all.push_back({"silence_marker_text", VocBuilder()
                                              .block(5, text)
                                              .block(1, type1(131, 0, wave(3000, 37)))
                                              .block(4, le16(7))
                                              .block(3, cat({le16(1999), {131}}))
                                              .block(1, type1(131, 0, noise(2500, 1)))
                                              .block(4, le16(9))
                                              .end()
                                              .bytes});
    // A section played three times, with silence inside, and an endless one rendered once.
    all.push_back({"repeats", VocBuilder()
                                  .block(1, type1(156, 0, wave(500, 20)))
                                  .block(6, le16(2))
                                  .block(1, type1(156, 0, noise(700, 2)))
                                  .block(3, cat({le16(299), {156}}))
                                  .block(7, {})
                                  .block(6, le16(0xFFFF))
                                  .block(1, type1(131, 0, wave(900, 50)))
                                  .block(7, {})
                                  .end()
                                  .bytes});
    // Creative's 8-bit ADPCM in all three packs, continued in type-2 blocks.
    all.push_back({"adpcm_packs", VocBuilder()
                                      .block(1, type1(131, 1, cat({{128}, noise(3000, 3)})))
                                      .block(2, noise(1500, 4))
                                      .block(1, type1(131, 2, cat({{100}, noise(2000, 5)})))
                                      .block(1, type1(165, 3, cat({{140}, noise(2500, 6)})))
                                      .block(2, noise(1000, 7))
                                      .end()
                                      .bytes});
    // Stereo 8-bit through a type-8 block; the frame split between a block and its continuation.
    all.push_back({"stereo_type8", VocBuilder()
                                       .block(8, cat({le16(65536 - 256000000 / (2 * 22050)), {0, 1}}))
                                       .block(1, type1(0, 0, noise(3001, 8)))
                                       .block(2, noise(999, 9))
                                       .block(8, cat({le16(65536 - 256000000 / 11025), {1, 0}}))
                                       .block(1, type1(0, 0, cat({{128}, noise(2000, 10)})))
                                       .end()
                                       .bytes});
    // Version 1.20: 16-bit stereo split inside a sample, the 16-bit cards' ADPCM, G.711 stereo.
    all.push_back({"type9", VocBuilder(0x0114)
                                .block(9, type9(11025, 16, 2, 4, noise(4001, 11)))
                                .block(2, noise(3999, 12))
                                .block(9, type9(8000, 4, 1, 0x200, noise(2000, 13)))
                                .block(9, type9(16000, 4, 2, 0x200, noise(2000, 14)))
                                .block(9, type9(8000, 8, 2, 6, noise(3000, 15)))
                                .block(9, type9(8000, 8, 1, 7, noise(3000, 16)))
                                .end()
                                .bytes});
    return all;
}

// ---------------------------------------------------------------------------------------------

class VocEditTest : public ::testing::Test {
protected:
    // A fresh folder for each test, removed with all its contents in TearDown, so listing() sees
    // nothing but what the test and its jobs put there.
    fs::path dir;
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a modifiable string.
        // Resolving the result drops symbolic links from the folder's own path, and names built by
        // path() then have none in that part.
        std::string pattern = (fs::temp_directory_path() / "voxedit-XXXXXX").string();
        dir = fs::canonical(::mkdtemp(pattern.data()));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // Returns the full path so that a call can stand directly as a job's input argument.
    std::string put(const std::string& name, const Bytes& bytes) const
    {
        write_bytes(path(name), bytes);
        return path(name);
    }
    // The names in the folder: a job leaves nothing but its output.
    std::vector<std::string> listing() const { return names_in(dir); }

    // Runs a whole join and returns the finished job, from which tests read error and seconds.
    // Inputs are written as IN0.VOC, IN1.VOC and so on, in the order they are to play. A second
    // call in one test overwrites the earlier inputs and output, so output() must be read before
    // joining again if the old bytes still matter.
    VocEdit join(const std::vector<Bytes>& files, const std::string& output = "OUT.VOC")
    {
        std::vector<std::string> inputs;
        for (std::size_t i = 0; i < files.size(); ++i)
            inputs.push_back(put("IN" + std::to_string(i) + ".VOC", files[i]));
        VocEdit job;
        voc_join_start(job, host_edit_files(), inputs, path(output));
        voc_edit_run(job);
        return job;
    }
    // Like join(), but for one input and a stretch in seconds. Passing edit_end as the second
    // bound keeps everything up to the end of the file.
    VocEdit trim(const Bytes& file, double from, double to)
    {
        VocEdit job;
        voc_trim_start(job, host_edit_files(), put("IN.VOC", file), path("OUT.VOC"), from, to);
        voc_edit_run(job);
        return job;
    }
    // A measuring job has no output; its result is the seconds field. The check is an EXPECT
    // because a fatal ASSERT can only be used in a function returning void.
    double measure(const Bytes& file)
    {
        VocEdit job;
        voc_measure_start(job, host_edit_files(), put("M.VOC", file));
        EXPECT_EQ(voc_edit_run(job), EditError::none);
        return job.seconds;
    }
    Bytes output() const { return read_bytes(path("OUT.VOC")); }
};

// The header is a 20-byte signature, then three little-endian words: the offset of the first block
// at 20, the version at 22 and the check word at 24.
std::uint16_t version_of(const Bytes& file) { return static_cast<std::uint16_t>(file[22] | (file[23] << 8)); }

// The file's blocks as they stand, up to its terminator or its end.
Bytes blocks_of(const Bytes& file)
{
    // The start is taken from the header's own offset word, so this works for an input whose first
    // block does not follow directly at byte 26.
    const std::size_t first = file[20] | (file[21] << 8);
    std::size_t p = first;
    // Each step skips the 4-byte block header (type and 24-bit length) and the data. A last block
    // that claims more data than the file has carries p past the end; the min below brings it
    // back, so such a block is returned as far as it goes.
    while (p < file.size() && file[p] != 0 && file[p] <= 9 && p + 4 <= file.size())
        p += 4 + (file[p + 1] | (file[p + 2] << 8) | (file[p + 3] << 16));
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(first),
                 file.begin() + static_cast<std::ptrdiff_t>(std::min(p, file.size())));
}

bool holds_type9(const Bytes& file)
{
    // Walks from block to block, because a plain search for the byte 9 would also hit sample data.
    // The walk starts at 26, the length of the header VocBuilder writes and the tests expect of an
    // output.
    for (std::size_t p = 26; p + 4 <= file.size() && file[p] != 0;
         p += 4 + (file[p + 1] | (file[p + 2] << 8) | (file[p + 3] << 16)))
        if (file[p] == 9)
            return true;
    return false;
}

// VocEditTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class EverySample : public VocEditTest, public ::testing::WithParamInterface<Sample> {};

// Compares the job's arithmetic with a real decode. The tolerance is far below one frame, which
// lasts about 45 microseconds at 22050 Hz, so a length wrong by a single frame fails. decode()
// plays an endless repeat once, so the measured length has to count it once as well.
TEST_P(EverySample, MeasuresTheLengthItDecodesTo)
{
    const Bytes& file = GetParam().file;
    EXPECT_NEAR(measure(file), seconds_of(sound_of(file)), 1e-9);
}

// Covers all ordered pairs, a sample joined to itself included, because what one file ends with
// can change how the next one begins.
TEST_P(EverySample, JoinedAfterEveryOtherSampleSoundsAsBothDoOnTheirOwn)
{
    const Bytes& second = GetParam().file;
    for (const Sample& first : samples()) {
        SCOPED_TRACE(first.name);
        const VocEdit job = join({first.file, second});
        ASSERT_EQ(job.error, EditError::none);
        const Bytes out = output();
        Sound expected = sound_of(first.file);
        // append merges the second file's first run into the first file's last when rate and
        // channels match, just as a decode of the joined file does. Comparing two separate lists
        // of runs would fail on that border.
        for (const Span& run : sound_of(second))
            append(expected, run.rate, run.channels, run.samples.data(), run.samples.size());
        EXPECT_EQ(sound_of(out), expected);
        EXPECT_NEAR(job.seconds, seconds_of(expected), 1e-9);
        // The newer version is expected exactly when a type-9 block is present. The check word is
        // the inverted version plus 0x1234, kept to 16 bits: for 0x010A, 0xFEF5 + 0x1234 leaves
        // 0x1129, and for 0x0114, 0xFEEB + 0x1234 leaves 0x111F.
        EXPECT_EQ(version_of(out), holds_type9(out) ? 0x0114 : 0x010A);
        EXPECT_EQ(out[24] | (out[25] << 8), version_of(out) == 0x0114 ? 0x111F : 0x1129) << "the check word";
    }
}

// The expected sound is cut out of the decoded whole, so a cut inside an ADPCM block must still
// give the very samples that come from decoding from the start, although each code depends on
// those before it.
TEST_P(EverySample, TrimmedToAnyStretchDecodesToExactlyThatStretch)
{
    const Bytes& file = GetParam().file;
    const Sound whole = sound_of(file);
    const double length = seconds_of(whole);
    struct Stretch {
        double from, to;
    };
    // The uneven fractions make cuts fall inside blocks and bytes rather than on their borders.
    // The last stretch is in absolute seconds and lies past the end of the shorter samples:
    // stereo_type8 lasts about 0.45 s. There the job must still succeed, with an output that
    // decodes to nothing.
    for (const Stretch s : {Stretch{0, edit_end}, Stretch{0, length}, Stretch{0.1 * length, 0.9 * length},
                            Stretch{0.3719 * length, 0.3821 * length}, Stretch{0.6131 * length, edit_end},
                            Stretch{0, 0.2473 * length}, Stretch{0.9, 1.1}}) {
        SCOPED_TRACE(testing::Message() << s.from << " to " << s.to);
        const VocEdit job = trim(file, s.from, s.to);
        ASSERT_EQ(job.error, EditError::none);
        const Sound expected = cut(whole, s.from, s.to);
        EXPECT_EQ(sound_of(output()), expected);
        EXPECT_NEAR(job.seconds, seconds_of(expected), 1e-9);
    }
}

// Googletest accepts only letters, digits and underscores in these names and needs them unique, so
// a name such as "cut-short" has its dash replaced.
INSTANTIATE_TEST_SUITE_P(Samples, EverySample, ::testing::ValuesIn(samples()), [](const auto& info) {
    std::string n = info.param.name;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
});

TEST_F(VocEditTest, JoinCopiesEveryBlockAsItStands)
{
    const Bytes a = read_bytes(data_file("voc/pcm_s16le_mono.voc"));
    const Bytes b = read_bytes(data_file("voc/adpcm_2bit.voc"));
    const Bytes c = read_bytes(data_file("voc/pcm_u8.voc"));
    ASSERT_EQ(join({a, b, c}).error, EditError::none);
    const Bytes out = output();
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 26), VocBuilder(0x0114).bytes);
    // Byte equality is stricter than equal sound: nothing may be recoded, and the inputs' own
    // terminators give way to a single one at the end.
    EXPECT_EQ(Bytes(out.begin() + 26, out.end()), cat({blocks_of(a), blocks_of(b), blocks_of(c), {0}}))
        << "the padding after a terminator is left behind";
    ASSERT_EQ(join({b, c}).error, EditError::none);
    EXPECT_EQ(version_of(output()), 0x010A) << "1.10 holds the blocks of version 1.00 files";
}

// The section must play twice in each file. If the first file's repeat stretched into the second,
// or was dropped, the sample count would differ from 4 x 400 = 1600. Both files share a rate and
// channel count, so all of it forms one run.
TEST_F(VocEditTest, JoinKeepsMarkersAndTextsAndEachRepeatInsideItsFile)
{
    const Bytes looped = VocBuilder()
                             .block(5, text)
                             .block(4, le16(3))
                             .block(6, le16(1))
                             .block(1, type1(131, 0, wave(400, 10)))
                             .block(7, {})
                             .end()
                             .bytes;
    ASSERT_EQ(join({looped, looped}).error, EditError::none);
    const Bytes out = output();
    EXPECT_EQ(markers_of(out), (std::vector<std::int32_t>{3, 3}));
    // The text is the data of the first block, so it is found after the 26-byte header and the
    // 4-byte block header.
    EXPECT_EQ(std::search(out.begin(), out.end(), text.begin(), text.end()) - out.begin(), 26 + 4);
    EXPECT_EQ(sound_of(out)[0].samples.size(), 4 * 400u) << "two files, each playing its section twice";
}

// What an input leaves in force at its end must not reach the next one, nor may a continuation
// block at an input's start continue the sound before it.
TEST_F(VocEditTest, JoinedFilesCannotReachIntoEachOther)
{
    const Bytes plain = VocBuilder().block(1, type1(131, 0, wave(300, 30))).end().bytes;
    struct Case {
        const char* what;
        Bytes first, second;
    };
    // Copied end to end, these pairs would change each other. The end-of-repeat in the second file
    // would close the repeat opened in the first, playing both sections four times; the unused
    // type-8 block would turn the plain file's mono sound into stereo at another rate; and the
    // type-2 block would go on with the first file's ADPCM.
    const Case cases[] = {
        {"a repeat without its end",
         VocBuilder().block(6, le16(3)).block(1, type1(156, 0, noise(200, 20))).end().bytes,
         VocBuilder().block(1, type1(131, 0, wave(300, 30))).block(7, {}).end().bytes},
        {"a type-8 block no sound followed",
         VocBuilder().block(1, type1(131, 0, noise(200, 21))).block(8, cat({le16(1000), {0, 1}})).end().bytes, plain},
        {"a continuation first",
         VocBuilder().block(1, type1(131, 1, cat({{128}, noise(300, 22)}))).end().bytes,
         VocBuilder().block(6, le16(1)).block(2, noise(100, 23)).block(1, type1(131, 0, wave(100, 9))).block(7, {}).end().bytes},
        {"an endless repeat",
         VocBuilder().block(6, le16(0xFFFF)).block(1, type1(131, 0, noise(200, 24))).end().bytes,
         VocBuilder().block(7, {}).block(1, type1(131, 0, wave(300, 30))).end().bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(join({c.first, c.second}).error, EditError::none);
        // Each input is decoded alone, so the reader itself settles what an unclosed repeat or a
        // stray continuation means, and the join has to preserve that.
        Sound expected = sound_of(c.first);
        for (const Span& run : sound_of(c.second))
            append(expected, run.rate, run.channels, run.samples.data(), run.samples.size());
        EXPECT_EQ(sound_of(output()), expected);
    }
}

TEST_F(VocEditTest, CutsInsideEveryKindOfBlock)
{
    struct Case {
        const char* sample;
        double from, to;
        const char* inside;
    };
    // The times come from adding up block lengths. In silence_marker_text, 3000 samples at 8000 Hz
    // end at 0.375 s and 2000 silent ones at 0.625 s, so 0.45 to 0.55 lies within the silence. In
    // repeats, 500 samples at 10000 Hz take 0.05 s and a pass of 700 + 300 takes 0.1 s, so the
    // passes start at 0.05, 0.15 and 0.25 s and the last ends at 0.35 s.
    const Case cases[] = {
        {"silence_marker_text", 0.45, 0.55, "a silence block"},
        {"silence_marker_text", 0.5, 0.7, "silence, then 8-bit PCM"},
        {"repeats", 0.17, 0.27, "the second and third passes of a repeat"},
        {"repeats", 0.33, 0.4, "the last pass, then an endless repeat"},
        {"adpcm_packs", 0.3, 0.9, "4-bit ADPCM and its continuation"},
        {"adpcm_packs", 1.3, 1.7, "2.6-bit ADPCM"},
        {"adpcm_packs", 2.0, 2.9, "2-bit ADPCM and its continuation"},
        {"stereo_type8", 0.03, 0.07, "a stereo frame split between blocks"},
        {"stereo_type8", 0.15, 0.3, "4-bit ADPCM announced by a type-8 block"},
        {"type9", 0.05, 0.15, "a 16-bit sample split between blocks"},
        {"type9", 0.3, 0.4, "the 16-bit cards' ADPCM, mono"},
        {"type9", 0.7, 0.78, "the 16-bit cards' ADPCM, stereo"},
        {"type9", 0.85, 0.95, "A-law, stereo"},
        {"type9", 1.1, 1.3, "mu-law"},
        {"jetpack-adpcm2", 0.123, 0.1235, "a few codes of one byte"},
    };
    const std::vector<Sample> all = samples();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inside);
        // The name is compared as a std::string, since comparing two char pointers would test
        // addresses, not text. Every sample named in the table must exist in samples(), as the
        // result of the search is used at once.
        const Bytes& file = std::find_if(all.begin(), all.end(), [&](const Sample& s) { return s.name == std::string(c.sample); })->file;
        ASSERT_EQ(trim(file, c.from, c.to).error, EditError::none);
        const Sound expected = cut(sound_of(file), c.from, c.to);
        // A stretch beyond the sample's end would make both sides empty and the comparison below
        // would pass without testing anything.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(sound_of(output()), expected);
    }
}

TEST_F(VocEditTest, TrimKeepsTheCodecOfWhatItDoesNotCut)
{
    // 2-bit ADPCM holds four samples a byte; PCM would take four times the room.
    const Bytes file = read_bytes(data_file("voc/jetpack-adpcm2.voc"));
    ASSERT_EQ(trim(file, 0.5, 1.5).error, EditError::none);
    // The limit of 4000 leaves 2000 bytes over the ADPCM data for headers and for whatever is
    // recoded at the two cuts, yet stays well under the PCM size.
    EXPECT_LT(output().size(), 4000u) << "8000 samples: PCM would take 8000 bytes, 2-bit ADPCM 2000";

    // Whole blocks inside the stretch are the input's own bytes.
    const Bytes s16 = read_bytes(data_file("voc/pcm_s16le_mono.voc"));
    ASSERT_EQ(trim(s16, 0, edit_end).error, EditError::none);
    EXPECT_EQ(sound_of(output()), sound_of(s16));
    EXPECT_LE(output().size(), s16.size());
}

TEST_F(VocEditTest, TrimKeepsMarkersAndTextsOfItsStretch)
{
    // With 8000 samples at 8000 Hz in each sound block, the markers stand at 0, 1 and 2 seconds.
    // The stretch from 0.5 to 1.5 therefore holds marker 2 alone, while the text, which also
    // stands at 0, is still expected in the output.
    const Bytes file = VocBuilder()
                           .block(5, text)
                           .block(4, le16(1))
                           .block(1, type1(131, 0, wave(8000, 40)))
                           .block(4, le16(2))
                           .block(1, type1(131, 0, wave(8000, 40)))
                           .block(4, le16(3))
                           .end()
                           .bytes;
    ASSERT_EQ(trim(file, 0.5, 1.5).error, EditError::none);
    EXPECT_EQ(markers_of(output()), std::vector<std::int32_t>{2});
    const Bytes out = output();
    EXPECT_NE(std::search(out.begin(), out.end(), text.begin(), text.end()), out.end()) << "the file's text stays";
    // Marker 3 comes after the last sample, so this also checks that a trim to the end does not
    // stop as soon as the sound runs out.
    ASSERT_EQ(trim(file, 0, edit_end).error, EditError::none);
    EXPECT_EQ(markers_of(output()), (std::vector<std::int32_t>{1, 2, 3}));
}

TEST_F(VocEditTest, FailedAndStoppedJobsLeaveNothingBehind)
{
    const Bytes good = read_bytes(data_file("voc/pcm_u8.voc"));
    // Comparing full listings from before and after a job catches a leftover under any name,
    // including that of a temporary file the test does not know.
    const auto before = [&] { return listing(); };
    put("IN0.VOC", good);
    put("IN1.VOC", good);
    {
        const std::vector<std::string> names = before();
        VocEdit job;
        voc_join_start(job, host_edit_files(), {path("IN0.VOC"), path("IN1.VOC")}, path("OUT.VOC"));
        // Both steps must report more work to do, which proves the job is stopped midway and not
        // after it has finished.
        ASSERT_TRUE(voc_edit_step(job));
        ASSERT_TRUE(voc_edit_step(job));
        voc_edit_stop(job);
        EXPECT_EQ(job.error, EditError::stopped);
        EXPECT_EQ(listing(), names) << "the new file is gone";
        EXPECT_FALSE(voc_edit_step(job));
    }
    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        EditError error;
        std::string file;
    };
    put("TEXT.TXT", {'h', 'e', 'l', 'l', 'o'});
    // The first input is good in each case, so the failure comes from the second one, and
    // error_file must name that one.
    const Case cases[] = {
        {"a missing input", {path("IN0.VOC"), path("NONE.VOC")}, EditError::open_input, path("NONE.VOC")},
        {"a text file", {path("IN0.VOC"), path("TEXT.TXT")}, EditError::not_voice, path("TEXT.TXT")},
        {"a folder", {path("IN0.VOC"), dir.string()}, EditError::open_input, dir.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> names = before();
        VocEdit job;
        voc_join_start(job, host_edit_files(), c.inputs, path("OUT.VOC"));
        EXPECT_EQ(voc_edit_run(job), c.error);
        EXPECT_EQ(job.error_file, c.file);
        EXPECT_EQ(listing(), names);
    }
    VocEdit job;
    // The folder NODIR does not exist, so the inputs are fine and creating the output is what
    // fails; error_file then names the output.
    voc_join_start(job, host_edit_files(), {path("IN0.VOC"), path("IN1.VOC")}, path("NODIR/OUT.VOC"));
    EXPECT_EQ(voc_edit_run(job), EditError::create_output);
    EXPECT_EQ(job.error_file, path("NODIR/OUT.VOC"));
}

// A disk that fills up, and an input that cannot be read to its end, through files of the test's.
struct Faults {
    // The stream functions are plain function pointers whose context already carries the file
    // descriptor, so the limits live in static members. They are shared by all jobs and count
    // down, so a test must set them and clear removed before each job.
    static inline std::int64_t room = 0;      // bytes the disk takes
    static inline std::int64_t readable = 0;  // bytes an input gives before a read fails
    static inline std::vector<std::string> removed;
    static std::int64_t limited_write(void* context, const void* buffer, std::uint32_t count)
    {
        // Once the room is used up, writes are cut short and then return 0, as on a full disk.
        // With room for 5000 bytes, a write of 4096 succeeds and a following one of 4096 takes
        // 904.
        const std::int64_t n = std::min<std::int64_t>(count, std::max<std::int64_t>(room, 0));
        room -= n;
        // The context pointer is really a descriptor stored as an integer, so it is turned back
        // into one to reach the real write function.
        return host_stream(static_cast<int>(reinterpret_cast<std::intptr_t>(context))).write(context, buffer, static_cast<std::uint32_t>(n));
    }
    static std::int64_t failing_read(void* context, void* buffer, std::uint32_t count)
    {
        // A spent allowance returns -1, a read error, and not 0, which would look like the end of
        // the file.
        if (readable <= 0)
            return -1;
        const std::int64_t n = host_stream(static_cast<int>(reinterpret_cast<std::intptr_t>(context)))
                                   .read(context, buffer, static_cast<std::uint32_t>(std::min<std::int64_t>(count, readable)));
        // A failed read returns a negative count, which must not add to the allowance.
        readable -= std::max<std::int64_t>(n, 0);
        return n;
    }
    static EditFiles files()
    {
        // Starts from the real file functions and replaces three of them. Each replacement first
        // does the real work and then swaps in one stream function, so context, seeking and
        // everything else stay real.
        EditFiles f = host_edit_files();
        f.open = [](const std::string& name, ByteStream& stream, std::int64_t& length) {
            if (!host_edit_files().open(name, stream, length))
                return false;
            stream.read = failing_read;
            return true;
        };
        f.create = [](const std::string& beside, std::string& name, ByteStream& stream) {
            if (!host_edit_files().create(beside, name, stream))
                return false;
            stream.write = limited_write;
            return true;
        };
        f.remove = [](const std::string& name) {
            // Records the name and still removes the file, so a test can check both the call and
            // the folder.
            removed.push_back(name);
            host_edit_files().remove(name);
        };
        return f;
    }
};

TEST_F(VocEditTest, AFullDiskOrAnUnreadableInputEndsTheJobWithoutAnOutput)
{
    const std::string input = put("IN.VOC", read_bytes(data_file("voc/pcm_s16le_mono.voc")));
    struct Case {
        std::int64_t room, readable;
        EditError error;
        std::string file;
    };
    // Each case limits one side and gives the other 1 << 30 bytes, so the expected error can have
    // just one cause.
    for (const Case& c : {Case{5000, 1 << 30, EditError::disk_full, path("OUT.VOC")},
                         Case{1 << 30, 3000, EditError::read_input, input}}) {
        Faults::room = c.room;
        Faults::readable = c.readable;
        Faults::removed.clear();
        VocEdit job;
        voc_trim_start(job, Faults::files(), input, path("OUT.VOC"), 0, edit_end);
        EXPECT_EQ(voc_edit_run(job), c.error);
        EXPECT_EQ(job.error_file, c.file);
        // One removal means the new file had been created by the time the job failed, and was
        // cleaned up once; the listing then confirms that it is gone.
        EXPECT_EQ(Faults::removed.size(), 1u);
        EXPECT_EQ(listing(), std::vector<std::string>{"IN.VOC"});
    }
}

TEST_F(VocEditTest, TrimRefusesToWriteOverItsInputAndReplacesAnyOtherFile)
{
    const Bytes file = read_bytes(data_file("voc/pcm_u8.voc"));
    const std::string input = put("IN.VOC", file);
    // The link has a different name but leads to the input, so comparing path strings would miss
    // it. The job has to recognise the same file behind both names and leave its bytes untouched.
    fs::create_symlink(input, path("LINK.VOC"));
    VocEdit job;
    voc_trim_start(job, host_edit_files(), input, path("LINK.VOC"), 0, 0.01);
    EXPECT_EQ(voc_edit_run(job), EditError::output_is_input);
    EXPECT_EQ(read_bytes(input), file);

    put("OUT.VOC", {'o', 'l', 'd'});
    ASSERT_EQ(trim(file, 0, 0.01).error, EditError::none);
    EXPECT_EQ(sound_of(output()), cut(sound_of(file), 0, 0.01));
    EXPECT_EQ(read_bytes(input), file) << "the input is never changed";
}

TEST_F(VocEditTest, JoinMayReplaceOneOfItsInputs)
{
    const Bytes a = read_bytes(data_file("voc/pcm_u8.voc"));
    const Bytes b = read_bytes(data_file("voc/pcm_alaw.voc"));
    const std::string first = put("A.VOC", a);
    const std::string second = put("B.VOC", b);
    VocEdit job;
    // The output takes the name of the first input, so the old A.VOC must be read to its end
    // before the new file replaces it. The expected sound comes from the copies in memory, as the
    // original is gone from disk afterwards.
    voc_join_start(job, host_edit_files(), {first, second}, first);
    ASSERT_EQ(voc_edit_run(job), EditError::none);
    Sound expected = sound_of(a);
    for (const Span& run : sound_of(b))
        append(expected, run.rate, run.channels, run.samples.data(), run.samples.size());
    EXPECT_EQ(sound_of(read_bytes(first)), expected);
    // Also shows that no temporary file stays behind after a successful replacement.
    EXPECT_EQ(listing(), (std::vector<std::string>{"A.VOC", "B.VOC"}));
}

} // namespace
