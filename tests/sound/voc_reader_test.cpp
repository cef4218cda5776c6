// Decoding voice files: the real files of the shared test data, and small files built here for
// the block types no real file at hand uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sound_test_support.h"
#include "sound/voc_codecs.h"

using namespace sound_test;
using sound::VocOpen;

namespace {

// The sound bytes of a file's type 1, 2 and 9 blocks, walked independently of the reader.
Bytes sound_bytes(const Bytes& f)
{
    Bytes out;
    // The offset of the first block is stored low byte first at bytes 20 and 21 of the header.
    std::size_t p = f[20] | (f[21] << 8);
    while (p < f.size() && f[p] != 0) {
        const int type = f[p];
        if (p + 4 > f.size())
            break;
        const std::size_t length = f[p + 1] | (f[p + 2] << 8) | (f[p + 3] << 16);
        // Bytes of fields ahead of the sound: the time constant and pack in type 1, the 12-byte
        // format in type 9. Other types count as having none, so their whole payload is taken;
        // this suits files made up of sound blocks.
        const std::size_t head = type == 1 ? 2 : type == 9 ? 12 : 0;
        const std::size_t start = p + 4 + head;
        // A cut file can claim more than it holds, so the end is limited to the bytes present.
        const std::size_t end = std::min(p + 4 + length, f.size());
        // A block shorter than its own fields, or cut inside them, puts start at or past end and
        // adds nothing.
        if (start < end)
            out.insert(out.end(), f.begin() + static_cast<std::ptrdiff_t>(start), f.begin() + static_cast<std::ptrdiff_t>(end));
        // Moves on by the claimed length, not the limited one, so after a cut block the position
        // lies past the end and the loop stops.
        p += 4 + length;
    }
    return out;
}

// G.711 as the recommendation states it: sign, 3-bit segment, 4-bit step; scaled to 16 bits.
int alaw_reference(std::uint8_t code)
{
    // A-law inverts every other bit on the line, and this undoes it. For example 0xD5 becomes
    // 0x80: positive, segment 0, step 0.
    const int c = code ^ 0x55;
    const int segment = (c >> 4) & 7, step = c & 15;
    // Segment 0 is linear; the higher ones add a hidden leading bit, 32 of the 33, and double the
    // step each time. Code 0xAA becomes 0xFF, segment 7 and step 15: (30 + 33) << 6 = 4032, times
    // 8 = 32,256.
    const int magnitude = (segment == 0 ? 2 * step + 1 : (2 * step + 33) << (segment - 1)) * 8;
    return (c & 0x80) ? magnitude : -magnitude;
}

int mulaw_reference(std::uint8_t code)
{
    // Mu-law inverts all the bits. Its sign is the other way round from A-law: once inverted, a
    // set top bit means negative.
    const int c = 0xFF ^ code;
    const int segment = (c >> 4) & 7, step = c & 15;
    // The bias of 33 is added before the shift and taken off after it, so step 0 of segment 0 is
    // exactly 0. Code 0x80 becomes 0x7F: (63 << 7) - 33 = 8031, times 4 = 32,124.
    const int magnitude = (((2 * step + 33) << segment) - 33) * 4;
    return (c & 0x80) ? -magnitude : magnitude;
}

// A real file with what is known of it. The expected function works each sample out from the raw
// bytes, so the test needs no reference recording and shares no decoding code with the reader.
struct RealFile {
    const char* name;
    std::uint32_t rate;
    int (*expected)(const Bytes& raw, std::size_t i); // sample i from the raw sound bytes
    std::size_t bytes_per_sample;
    // GoogleTest finds this by argument lookup and prints the file's name in messages instead of
    // the struct's raw bytes.
    friend void PrintTo(const RealFile& f, std::ostream* os) { *os << f.name; }
};

int u8_expected(const Bytes& raw, std::size_t i) { return (raw[i] - 128) * 256; }
int s16_expected(const Bytes& raw, std::size_t i)
{
    // The cast gives the sign: bytes FF FF make 65,535, which becomes -1.
    return static_cast<std::int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
}
int alaw_expected(const Bytes& raw, std::size_t i) { return alaw_reference(raw[i]); }
int mulaw_expected(const Bytes& raw, std::size_t i) { return mulaw_reference(raw[i]); }

class RealPcmFile : public ::testing::TestWithParam<RealFile> {};

// Compares the reader with a separate walk over the blocks. The count is checked before the
// samples, so the loop cannot index past the raw bytes and a lost last sample is noticed.
TEST_P(RealPcmFile, DecodesEverySampleExactly)
{
    const RealFile& c = GetParam();
    const Bytes file = read_bytes(data_file(std::string("voc/") + c.name));
    const Decoded d = decode(file);
    ASSERT_EQ(d.open, VocOpen::ok);
    EXPECT_FALSE(d.failed);
    // A single piece means that the rate and channels did not change and no marker came between.
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].rate, c.rate);
    EXPECT_EQ(d.pieces[0].channels, 1);
    const Bytes raw = sound_bytes(file);
    const auto samples = d.all();
    ASSERT_EQ(samples.size(), raw.size() / c.bytes_per_sample);
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], c.expected(raw, i)) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(SharedData, RealPcmFile,
                         ::testing::Values(RealFile{"pcm_u8.voc", 12987, u8_expected, 1},
                                           RealFile{"pcm_s16le_mono.voc", 22050, s16_expected, 2},
                                           RealFile{"pcm_alaw.voc", 8000, alaw_expected, 1},
                                           RealFile{"pcm_mulaw.voc", 8000, mulaw_expected, 1}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the name is cut at the dot: "pcm_u8.voc" becomes
                             // "pcm_u8".
                             std::string n = info.param.name;
                             return n.substr(0, n.find('.'));
                         });

// Fixed values, independent of the reference formulas above. A-law has no zero, so its quietest
// codes are 8 and -8, while mu-law does have one at 0xFF.
TEST(G711, KnownCodesGiveTheirLinearValues)
{
    EXPECT_EQ(sound::alaw_to_linear(0xD5), 8);
    EXPECT_EQ(sound::alaw_to_linear(0x55), -8);
    EXPECT_EQ(sound::alaw_to_linear(0xAA), 32256);
    EXPECT_EQ(sound::mulaw_to_linear(0xFF), 0);
    EXPECT_EQ(sound::mulaw_to_linear(0x80), 32124);
    EXPECT_EQ(sound::mulaw_to_linear(0x00), -32124);
}

TEST(Adpcm, TwoBitFileMatchesItsReferenceDecode)
{
    const Decoded d = decode(read_bytes(data_file("voc/jetpack-adpcm2.voc")));
    const Bytes reference = read_bytes(data_file("ref/jetpack-adpcm2.voc.u8"));
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].rate, 8000u);
    const auto samples = d.all();
    ASSERT_EQ(samples.size(), reference.size());
    // The reference holds unsigned 8-bit levels, scaled here to the 16-bit range the reader gives.
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], (reference[i] - 128) * 256) << "sample " << i;
}

// Blocks that each begin with a reference sample: every block yields 1 + codes-per-byte x the
// rest; a decoder with a wrong sign or table drifts into the rails, a right one rarely touches them.
TEST(Adpcm, RealMultiBlockFilesDecodeEveryCodeAndStayInRange)
{
    struct Case {
        const char* name;
        int codes_per_byte;
    };
    for (const Case c : {Case{"voc/adpcm_2bit.voc", 4}, Case{"voc/adpcm_4bit.voc", 2}}) {
        SCOPED_TRACE(c.name);
        const Bytes file = read_bytes(data_file(c.name));
        std::size_t expected = 0;
        // Assumes a 26-byte header and stops at the first block that is not type 1, or where fewer
        // than four header bytes are left.
        for (std::size_t p = 26; p + 4 <= file.size() && file[p] == 1;) {
            const std::size_t length = file[p + 1] | (file[p + 2] << 8) | (file[p + 3] << 16);
            // The 3 taken off are the two field bytes and the reference byte; the reference comes
            // back as the 1. At 4 codes a byte, a length of 103 gives 1 + 4 * 100 = 401 samples.
            expected += 1 + static_cast<std::size_t>(c.codes_per_byte) * (length - 3);
            p += 4 + length;
        }
        const auto samples = decode(file).all();
        EXPECT_EQ(samples.size(), expected);
        // The rails are 8-bit levels 0 and 255 scaled up: (0 - 128) * 256 and (255 - 128) * 256.
        const auto at_rails = std::count_if(samples.begin(), samples.end(), [](std::int16_t v) { return v == -32768 || v == 32512; });
        EXPECT_LT(static_cast<double>(at_rails), 0.01 * static_cast<double>(samples.size()));
    }
}

// Worked through the table by hand.
TEST(Adpcm, FourBitCodesFollowTheTable)
{
    // The reference is 128 and the high half of a byte comes first. Codes 1 and 1 add 1 each, then
    // 7 adds 7 and raises the step, so the next 7 adds 15. Code 8 is the negative of 0 and takes
    // off 2, and the final 0 adds 1 at a lower step.
    const Decoded four = decode(VocBuilder().block(1, {156, 1, 128, 0x11, 0x77, 0x80}).end().bytes);
    std::vector<std::int16_t> expected;
    for (const int v : {128, 129, 130, 137, 152, 150, 151})
        expected.push_back(static_cast<std::int16_t>((v - 128) * 256));
    EXPECT_EQ(four.all(), expected);
}

// The file and its expected samples come from the same helper, so a change to one has to be
// matched in the other there.
TEST(Adpcm, TwoSixBitCodesFollowTheCardsRules)
{
    const HandDecoded hand = two_six_bit_by_hand();
    const Decoded d = decode(hand.file);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].rate, 4000u);
    EXPECT_EQ(d.all(), hand.samples);
}

TEST(Adpcm, ContinuationBlockCarriesOnWithoutAReferenceByte)
{
    // The second 0x11 must be read as two more codes, giving 131 and 132. Taken as a reference
    // byte, it would put the sample at level 17 instead.
    const Decoded d = decode(VocBuilder().block(1, {156, 1, 128, 0x11}).block(2, {0x11}).end().bytes);
    std::vector<std::int16_t> expected;
    for (const int v : {128, 129, 130, 131, 132})
        expected.push_back(static_cast<std::int16_t>((v - 128) * 256));
    EXPECT_EQ(d.all(), expected);
}

// A cut is an ordinary end and not a read failure: what is present plays, and failed stays false.
TEST(TruncatedFiles, PlayWhatTheyHaveAndEndNormally)
{
    struct Case {
        const char* name;
        // 0 means that the exact count is not checked, only that there is some sound. The 34 is
        // the reference and 11 bytes of three codes.
        std::size_t samples;
    };
    // truncated-block: 65 bytes, the block's 33 sound bytes present of 7432 claimed.
    // cut-short: 8 KiB of a version 1.20 file cut inside a continuation block.
    // adpcm_26bit-truncated: a reference byte and three codes a byte, then a cut block header.
    for (const Case c : {Case{"voc/truncated-block.voc", 33}, Case{"voc/cut-short.voc", 0}, Case{"voc/adpcm_26bit-truncated.voc", 34}}) {
        SCOPED_TRACE(c.name);
        const Bytes file = read_bytes(data_file(c.name));
        const Decoded d = decode(file);
        ASSERT_EQ(d.open, VocOpen::ok);
        EXPECT_FALSE(d.failed);
        EXPECT_GT(d.all().size(), 0u);
        if (c.samples != 0) {
            EXPECT_EQ(d.all().size(), c.samples);
        }
    }
    // Every cut of a good file decodes to a prefix of the whole.
    const Bytes whole = read_bytes(data_file("voc/pcm_s16le_mono.voc"));
    const auto all = decode(whole).all();
    // The step is odd, so the cuts fall on odd and even offsets in turn and some of them split a
    // 16-bit sample.
    for (std::size_t cut = 26; cut < whole.size(); cut += 997) {
        const auto part = decode(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))).all();
        // Must come before the comparison, since std::equal takes its length from part and would
        // run past the end of a shorter whole.
        ASSERT_LE(part.size(), all.size());
        ASSERT_TRUE(std::equal(part.begin(), part.end(), all.begin())) << "cut at " << cut;
    }
}

TEST(NotVoiceFiles, AreRefusedAtTheStart)
{
    // Without any blocks the builder's bytes are just the 26-byte header.
    const Bytes header = VocBuilder().bytes;
    std::vector<Bytes> files = {
        read_bytes(data_file("cmf/2.cmf")),
        {},
        Bytes(header.begin(), header.begin() + 24), // header cut short
    };
    // Otherwise a valid file, terminator included, so the changed byte alone can cause the
    // refusal.
    Bytes bad_offset = VocBuilder().end().bytes;
    bad_offset[20] = 10; // first block inside the header
    files.push_back(bad_offset);
    Bytes bad_signature = VocBuilder().end().bytes;
    bad_signature[0] = 'c';
    files.push_back(bad_signature);
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(decode(files[i]).open, VocOpen::not_voice) << "file " << i;
}

TEST(Blocks, SilenceIsZeroSamplesAtItsRate)
{
    // The length is stored less one, so 99 means 100 samples, and a time constant of 156 means
    // 1,000,000 / (256 - 156) = 10,000 Hz.
    const Decoded d = decode(VocBuilder().block(3, cat({le16(99), {156}})).end().bytes);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].rate, 10000u);
    EXPECT_EQ(d.pieces[0].samples, std::vector<std::int16_t>(100, 0));
}

TEST(Blocks, MarkerTextAndRateChangesComeInOrder)
{
    const Decoded d = decode(VocBuilder()
                                 .block(1, {131, 0, 200, 201})          // 8000 Hz
                                 .block(5, {'h', 'i', 0})               // text: skipped
                                 .block(4, le16(7))                     // marker 7
                                 .block(9, cat({{0x22, 0x56, 0, 0}, {16, 1}, le16(4), {0, 0, 0, 0}, le16(1000)}))
                                 .end()
                                 .bytes);
    // The marker makes a piece of its own between the two sounds, and the text makes none.
    ASSERT_EQ(d.pieces.size(), 3u);
    EXPECT_EQ(d.pieces[0].rate, 8000u);
    EXPECT_EQ(d.pieces[0].samples, (std::vector<std::int16_t>{72 * 256, 73 * 256}));
    EXPECT_EQ(d.pieces[1].marker, 7);
    EXPECT_EQ(d.pieces[2].rate, 22050u);
    EXPECT_EQ(d.pieces[2].samples, (std::vector<std::int16_t>{1000}));
}

TEST(Blocks, ExtendedBlockMakesTheNextSoundBlockStereo)
{
    // 65536 - 256,000,000 / (2 x 11025) = 53926: stereo at 11025 Hz.
    const Decoded d = decode(VocBuilder().block(8, cat({le16(53926), {0, 1}})).block(1, {0, 0, 10, 20, 30, 40}).end().bytes);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].channels, 2);
    // 256,000,000 / (65536 - 53926) is about 22,049.96, or 11,024.98 a channel, so the rate has to
    // be rounded: cutting off the fraction would give 11,024. The sound block's own time constant
    // of 0 must not be used.
    EXPECT_EQ(d.pieces[0].rate, 11025u);
    EXPECT_EQ(d.pieces[0].samples, (std::vector<std::int16_t>{-118 * 256, -108 * 256, -98 * 256, -88 * 256}));
}

TEST(Blocks, SixteenBitSampleSplitBetweenBlocksIsJoined)
{
    const Bytes head = cat({{0x44, 0xAC, 0, 0}, {16, 2}, le16(4), {0, 0, 0, 0}});
    // Left 0x1234, right 0x5678 and left 0x0001 | right 0x0002: the blocks split a frame and a sample.
    const Decoded d = decode(VocBuilder().block(9, cat({head, {0x34, 0x12, 0x78}})).block(2, {0x56, 0x01, 0x00, 0x02, 0x00}).end().bytes);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].rate, 44100u);
    EXPECT_EQ(d.pieces[0].samples, (std::vector<std::int16_t>{0x1234, 0x5678, 1, 2}));
}

TEST(Blocks, RepeatedSectionPlaysCountPlusOneTimes)
{
    const Bytes file = VocBuilder().block(6, le16(2)).block(1, {156, 0, 138}).block(7, {}).block(1, {156, 0, 118}).end().bytes;
    // A count of 2 gives three plays of (138 - 128) * 256 = 2560. The closing -2560 shows that the
    // voice goes on after the section.
    EXPECT_EQ(decode(file).all(), (std::vector<std::int16_t>{2560, 2560, 2560, -2560}));
}

TEST(Blocks, EndlessRepeatPlaysUntilStoppedOrOnceWhenRendering)
{
    const Bytes file = VocBuilder().block(6, le16(0xFFFF)).block(1, {156, 0, 138}).block(7, {}).end().bytes;
    // With the second argument true an endless repeat is taken once, so that rendering comes to an
    // end.
    EXPECT_EQ(decode(file, true).all().size(), 1u);
    EXPECT_EQ(decode(file, false, 5000).all().size(), 5000u); // still going when the test stops it
}

// The section holds just text, so going round it would never yield a sample. The reader has to
// notice that and carry on with the block after it, or this test would hang.
TEST(Blocks, EndlessRepeatOfNoSoundEnds)
{
    const Bytes file = VocBuilder().block(6, le16(0xFFFF)).block(5, {'x', 0}).block(7, {}).block(1, {156, 0, 138}).end().bytes;
    EXPECT_EQ(decode(file, false).all(), (std::vector<std::int16_t>{2560}));
}

TEST(Blocks, UnplayableDataIsSkippedNeverPlayedAsNoise)
{
    const Bytes head = cat({{0x40, 0x1F, 0, 0}, {8, 1}, le16(5), {0, 0, 0, 0}}); // codec 5: none known
    const Decoded d = decode(VocBuilder()
                                 .block(2, {1, 2, 3})                       // continuation of nothing
                                 .block(9, cat({head, Bytes(100, 0xFF)}))
                                 .block(2, Bytes(50, 0xFF))                 // continuation of it
                                 .block(1, {156, 7, 1, 2})                  // pack 7: none known
                                 .block(1, {156, 0, 128})
                                 .end()
                                 .bytes);
    // The one sample is the last block's level 128. Played as 8-bit sound, the 0xFF bytes would
    // come out as 32,512 each, so a leak from the skipped blocks is plain to see.
    EXPECT_EQ(d.all(), (std::vector<std::int16_t>{0}));
}

// After an unknown type the block lengths cannot be relied on, so the valid block behind it stays
// unplayed. The end counts as a normal one.
TEST(Blocks, UnknownBlockTypeEndsTheVoice)
{
    const Decoded d = decode(VocBuilder().block(1, {156, 0, 138}).block(0x42, {1, 2, 3}).block(1, {156, 0, 138}).bytes);
    EXPECT_EQ(d.all().size(), 1u);
    EXPECT_FALSE(d.failed);
}

TEST(ReadErrors, AreReportedAsFailures)
{
    const Bytes file = VocBuilder().block(1, Bytes(5000, 128)).end().bytes;
    // A source that hands out 3000 bytes and then fails.
    struct Failing {
        const Bytes* file;
        std::size_t position = 0;
    } source{&file};
    sound::ByteStream in;
    in.context = &source;
    in.read = [](void* context, void* buffer, std::uint32_t count) -> std::int64_t {
        auto& s = *static_cast<Failing*>(context);
        // Returns -1 where the end of a file would return 0; this difference is what separates a
        // read error from a cut file.
        if (s.position >= 3000)
            return -1;
        // Shortens the request that crosses the limit, so exactly 3000 bytes are given out before
        // the error, whatever sizes the reader asks for.
        const std::size_t n = std::min<std::size_t>(count, 3000 - s.position);
        std::copy_n(s.file->begin() + static_cast<std::ptrdiff_t>(s.position), n, static_cast<std::uint8_t*>(buffer));
        s.position += n;
        return static_cast<std::int64_t>(n);
    };
    sound::VocReader reader;
    ASSERT_EQ(sound::voc_open(reader, in), VocOpen::ok);
    std::vector<std::int16_t> buffer(1024);
    std::size_t total = 0;
    // Zero frames ends the loop both at the end of the voice and on an error, so failed has to be
    // looked at afterwards to tell them apart.
    for (sound::VocChunk c; (c = sound::voc_read(reader, buffer.data(), buffer.size())).frames != 0;)
        total += c.frames;
    EXPECT_TRUE(reader.failed);
    EXPECT_LT(total, 5000u);
}

} // namespace
