// Describing voice files: every block in the order it stands, the length as the reader plays
// it, the ends a file can have, and files far too large to read.
#include <gtest/gtest.h>

#include <map>

#include "sound_test_support.h"
#include "sound/voc_info.h"

using namespace sound_test;
using namespace sound;

namespace {

// Holds what one pass over a file produced. When the open is refused, info keeps whatever the open
// left in it and blocks stays empty, so a test should check open before it looks at the rest.
struct Walk {
    VocOpen open = VocOpen::ok;
    VocInfo info;
    std::vector<VocBlockInfo> blocks;
};

// Runs a whole description pass: the open fills info, then each successful voc_info_next call
// updates the totals in info and describes one block in b. The totals are complete only once
// voc_info_next has returned false, which is why callers get the Walk back after the loop and not
// during it.
Walk walk(ByteStream in, std::int64_t length)
{
    Walk w;
    w.open = voc_info_open(w.info, in, length);
    // One object is reused for all the blocks. The zero rates and sample counts that tests expect
    // of marker or text blocks therefore also show that nothing lingers from the block before.
    VocBlockInfo b;
    while (w.open == VocOpen::ok && voc_info_next(w.info, b))
        w.blocks.push_back(b);
    return w;
}

// Walks a file held in memory, either with its length given and seeking possible, or as a stream
// that can do neither. The results should not depend on which, apart from how the bytes are passed
// over.
Walk walk(const Bytes& file, bool length_known = true)
{
    // One object serves all calls. The assignment below points it at the new file and sets its
    // last field back to 0, so no position carries over from an earlier walk.
    static MemoryBytes memory;
    memory = MemoryBytes{file.data(), file.size(), 0};
    ByteStream in = memory_stream(memory);
    if (!length_known)
        in.seek = nullptr; // a pipe: read through
    // A length of -1 stands for unknown and goes together with the null seek above: the walker
    // then learns where the file ends only by reading up to it.
    return walk(in, length_known ? static_cast<std::int64_t>(file.size()) : -1);
}

// The length the reader plays a file for (an endless repeat once, as rendering has it).
double played_seconds(const Bytes& file) { return seconds_of(sound_of(decode(file, true))); }

// The default 0x80 is the middle level of unsigned 8-bit sound, which decodes to sample 0: (128 -
// 128) * 256.
Bytes bytes(std::size_t count, std::uint8_t value = 0x80) { return Bytes(count, value); }
Bytes le32(std::uint32_t v) { return cat({le16(v & 0xFFFF), le16(v >> 16)}); }
// A type-9 block's fields.
Bytes new_format(std::uint32_t rate, std::uint8_t bits, std::uint8_t channels, std::uint16_t codec)
{
    // The fields come to 4 + 1 + 1 + 2 + 4 = 12 bytes ahead of the sound data, so a block with n
    // sound bytes has a length of 12 + n. The last four bytes are zero filler.
    return cat({le32(rate), {bits, channels}, le16(codec), bytes(4, 0)});
}
// The codecs member of VocInfo is a set with one bit per codec, at the position of the
// enumerator's value.
std::uint16_t bit(VocCodec c) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(c)); }

// One file strings together the block types and codecs, and the walk is compared row by row with a
// table. Order matters in the file: a type-8 block sets the format of the type-1 block after it,
// and a type-2 block takes the codec of the sound before it.
TEST(VocInfo, EveryBlockTypeInTheOrderItStands)
{
    // Holds a byte above 0x7F, a line ending and a closing 0. The text is expected back with the
    // first two untouched and the closing 0 dropped.
    const Bytes text = {'H', 'i', 0x82, '\r', '\n', 0};
    // A time constant of 131 means 1,000,000 / (256 - 131) = 8000 Hz. The type-8 value 65536 -
    // 8000 means 256,000,000 / 8000 = 32,000 samples a second, or 16,000 for each of two channels.
    // The type-1 block behind it has a time constant of 0, which must be ignored in favour of
    // that.
    const Bytes file = VocBuilder(0x0114)
                           .block(1, cat({{131, 0}, bytes(800)}))                 // 8000 Hz pcm8
                           .block(3, cat({le16(399), {131}}))                     // 400 samples of silence
                           .block(4, le16(7))
                           .block(5, text)
                           .block(6, le16(2))                                     // plays 3 times
                           .block(8, cat({le16(65536 - 8000), {0, 1}}))          // stereo 16000 Hz pcm8
                           .block(1, cat({{0, 0}, bytes(320)}))
                           .block(2, bytes(320))
                           .block(7, {})
                           .block(1, cat({{131, 1}, bytes(101)}))                 // adpcm4: 1 + 100 x 2
                           .block(1, cat({{131, 2}, bytes(101)}))                 // adpcm2.6: 1 + 100 x 3
                           .block(1, cat({{131, 3}, bytes(101)}))                 // adpcm2: 1 + 100 x 4
                           .block(2, bytes(50))                                   // 50 x 4 more
                           .block(9, cat({new_format(44100, 16, 2, 4), bytes(4 * 441)}))
                           .block(9, cat({new_format(8000, 8, 1, 6), bytes(80)}))
                           .block(9, cat({new_format(8000, 8, 1, 7), bytes(80)}))
                           .block(9, cat({new_format(22050, 4, 1, 0x200), bytes(100)}))
                           .end()
                           .bytes;
    const Walk w = walk(file);
    ASSERT_EQ(w.open, VocOpen::ok);
    EXPECT_EQ(w.info.version, 0x0114);
    struct Expected {
        std::uint8_t type;
        VocCodec codec;
        std::uint32_t rate;
        int channels;
        // Counted per channel: the 320 bytes of 8-bit stereo make 160.
        std::uint64_t samples;
    };
    // Blocks without coded sound report this codec, silence included, although silence does have a
    // rate and a length.
    const VocCodec none = VocCodec::unsupported;
    // Rows stand in file order, and the terminator has a row of its own. The type-8 row shows the
    // format it announces with 0 samples, since the sound itself is in the blocks that follow.
    const Expected expected[] = {
        {1, VocCodec::pcm_u8, 8000, 1, 800},     {3, none, 8000, 1, 400},
        {4, none, 0, 0, 0},                      {5, none, 0, 0, 0},
        {6, none, 0, 0, 0},                      {8, VocCodec::pcm_u8, 16000, 2, 0},
        {1, VocCodec::pcm_u8, 16000, 2, 160},    {2, VocCodec::pcm_u8, 16000, 2, 160},
        {7, none, 0, 0, 0},                      {1, VocCodec::adpcm4, 8000, 1, 201},
        {1, VocCodec::adpcm26, 8000, 1, 301},    {1, VocCodec::adpcm2, 8000, 1, 401},
        {2, VocCodec::adpcm2, 8000, 1, 200},     {9, VocCodec::pcm_s16, 44100, 2, 441},
        {9, VocCodec::alaw, 8000, 1, 80},        {9, VocCodec::mulaw, 8000, 1, 80},
        {9, VocCodec::adpcm16, 22050, 1, 200},   {0, none, 0, 0, 0},
    };
    ASSERT_EQ(w.blocks.size(), std::size(expected));
    // The file header takes 26 bytes. From there each block moves the offset on by its 4-byte
    // header and its length, which checks that blocks lie end to end with no gap.
    std::int64_t offset = 26;
    for (std::size_t i = 0; i < w.blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i + 1));
        const VocBlockInfo& b = w.blocks[i];
        const Expected& e = expected[i];
        EXPECT_EQ(b.offset, offset);
        offset += 4 + b.length;
        EXPECT_EQ(b.type, e.type);
        EXPECT_EQ(b.codec, e.codec);
        EXPECT_EQ(b.rate, e.rate);
        EXPECT_EQ(b.channels, e.channels);
        EXPECT_EQ(b.samples, e.samples);
        EXPECT_EQ(b.missing, 0u);
        // Rows without samples can have a rate of 0, and 0 / 0 would give a NaN that compares
        // equal to nothing.
        if (e.samples > 0) {
            EXPECT_DOUBLE_EQ(b.seconds, static_cast<double>(e.samples) / e.rate);
        }
    }
    EXPECT_EQ(w.blocks[2].value, 7u);
    EXPECT_EQ(w.blocks[3].text, "Hi\x82\r\n");
    // The value is the count as stored, one less than the number of times the section plays.
    EXPECT_EQ(w.blocks[4].value, 2u);
    EXPECT_TRUE(w.blocks[6].extended);
    // An exact comparison, so it also fails if the silence, marker or text blocks add a bit for
    // the unsupported codec.
    EXPECT_EQ(w.info.codecs, bit(VocCodec::pcm_u8) | bit(VocCodec::adpcm4) | bit(VocCodec::adpcm26) |
                                 bit(VocCodec::adpcm2) | bit(VocCodec::pcm_s16) | bit(VocCodec::alaw) |
                                 bit(VocCodec::mulaw) | bit(VocCodec::adpcm16));
    EXPECT_TRUE(w.info.repeats);
    EXPECT_FALSE(w.info.endless);
    EXPECT_EQ(w.info.end, VocEnd::terminator);
    EXPECT_EQ(w.info.after_end, 0);
    EXPECT_NEAR(voc_info_seconds(w.info), played_seconds(file), 1e-9);
    // The same length worked out by hand, so an error shared by the walker and the reader would
    // still show. The terms are 800 / 8000, 400 / 8000, the repeated 320 stereo frames at 16,000
    // Hz three times, 1103 ADPCM samples, 441 / 44,100, 160 companded samples and 200 / 22,050.
    EXPECT_NEAR(voc_info_seconds(w.info), 0.1 + 0.05 + 3 * 0.02 + (201 + 301 + 401 + 200) / 8000.0 + 0.01 + 0.02 + 200 / 22050.0,
                1e-9);
}

// Files whose length as played depends on how the player takes their blocks: each is walked
// and compared with what the reader plays.
TEST(VocInfo, LengthIsWhatTheReaderPlays)
{
    const Bytes pcm = cat({{131, 0}, bytes(80)}); // 10 ms at 8000 Hz
    struct Case {
        const char* what;
        Bytes file;
        // True where a finite repeat makes a section play again. A count of 0 or a repeat with no
        // end block leaves it false, and an endless repeat sets the other flag instead.
        bool repeats;
        bool endless;
    };
    // The split cases catch rounding down block by block. The stereo one has 5 + 7 = 12 bytes,
    // which is 6 frames, but halving each block alone would give 2 + 3 = 5. The 16-bit one has 3 +
    // 5 = 8 bytes, which is 4 samples, against 1 + 2 = 3 counted separately.
    const Case cases[] = {
        {"a counted repeat", VocBuilder().block(1, pcm).block(6, le16(4)).block(1, pcm).block(7, {}).end().bytes, true, false},
        {"an endless repeat, counted once",
         VocBuilder().block(6, le16(0xFFFF)).block(1, pcm).block(3, cat({le16(99), {131}})).block(7, {}).end().bytes, false, true},
        {"a repeat inside a repeat restarts the section",
         VocBuilder().block(6, le16(3)).block(1, pcm).block(6, le16(1)).block(1, pcm).block(7, {}).block(1, pcm).block(7, {}).end().bytes,
         true, false},
        {"a repeat with no end plays once", VocBuilder().block(6, le16(5)).block(1, pcm).end().bytes, false, false},
        {"a repeat end with no start", VocBuilder().block(1, pcm).block(7, {}).block(1, pcm).end().bytes, false, false},
        {"a repeat of 0 plays once", VocBuilder().block(6, le16(0)).block(1, pcm).block(7, {}).end().bytes, false, false},
        {"ADPCM going on across blocks",
         VocBuilder().block(1, cat({{131, 1}, bytes(9)})).block(2, bytes(7)).block(2, bytes(1)).end().bytes, false, false},
        {"a stereo frame split between blocks",
         VocBuilder().block(8, cat({le16(65536 - 256000000 / 16000), {0, 1}})).block(1, cat({{0, 0}, bytes(5)})).block(2, bytes(7)).end().bytes,
         false, false},
        {"a 16-bit sample split between blocks",
         VocBuilder(0x0114).block(9, cat({new_format(11025, 16, 1, 4), bytes(3)})).block(2, bytes(5)).end().bytes, false, false},
        {"a settings block carried past a type-9 block to the type-1 block",
         VocBuilder(0x0114).block(8, cat({le16(65536 - 256000000 / 16000), {0, 1}})).block(9, cat({new_format(8000, 8, 1, 0), bytes(8)})).block(1, pcm).end().bytes,
         false, false},
        {"unplayable data and what continues it are passed over",
         VocBuilder(0x0114).block(1, cat({{131, 7}, bytes(50)})).block(2, bytes(50)).block(9, cat({new_format(0, 8, 1, 0), bytes(8)})).block(9, cat({new_format(8000, 8, 3, 0), bytes(9)})).block(9, cat({new_format(8000, 8, 1, 5), bytes(9)})).block(1, pcm).end().bytes,
         false, false},
        {"a continuation with nothing before it", VocBuilder().block(2, bytes(50)).block(1, pcm).end().bytes, false, false},
        {"blocks too short for their fields are passed over",
         VocBuilder().block(1, pcm).block(1, {131}).block(2, bytes(10)).block(3, {1}).block(9, bytes(11)).block(6, {2}).block(1, pcm).block(7, {}).end().bytes,
         false, false},
        {"a rate above 1 MHz plays at 1 MHz",
         VocBuilder(0x0114).block(9, cat({new_format(4000000, 8, 1, 0), bytes(1000)})).end().bytes, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Walk w = walk(c.file);
        ASSERT_EQ(w.open, VocOpen::ok);
        EXPECT_NEAR(voc_info_seconds(w.info), played_seconds(c.file), 1e-9);
        // Two lengths of zero would agree as well, so this makes sure that something was played
        // and compared.
        EXPECT_GT(voc_info_seconds(w.info), 0);
        EXPECT_EQ(w.info.repeats, c.repeats);
        EXPECT_EQ(w.info.endless, c.endless);
        EXPECT_EQ(w.info.end, VocEnd::terminator);
    }
}

// Pins down how the walk ends for complete, cut and damaged files, and where it says the end is. A
// block whose data is cut is still reported, with the bytes it lacks, while a cut header yields no
// block.
TEST(VocInfo, EveryWayAFileCanEnd)
{
    const Bytes pcm = cat({{131, 0}, bytes(80)});
    const Bytes whole = VocBuilder().block(1, pcm).end().bytes; // terminator at 112
    struct Case {
        const char* what;
        Bytes file;
        VocEnd end;
        // For a cut block this is where that block starts, not where the bytes run out. For a file
        // with no terminator it is where the next block would have begun.
        std::int64_t end_offset;
        // Bytes behind a terminator, not counting the terminator itself. Where a byte starts no
        // block, that byte is counted too, so "Ogg" gives 3.
        std::int64_t after_end;
        std::size_t blocks;
        std::uint32_t last_missing;
    };
    // Keeps the 26-byte header, the block header, two field bytes and 30 of the 80 sound bytes,
    // which leaves 50 missing.
    Bytes cut_in_data(whole.begin(), whole.begin() + 26 + 4 + 2 + 30);
    Bytes cut_in_fields = VocBuilder(0x0114).block(1, pcm).bytes;
    const Bytes type9 = VocBuilder(0x0114).block(9, cat({new_format(8000, 8, 1, 0), bytes(8)})).bytes;
    // Skips the second file's own 26-byte header and appends the type-9 block's header with 5 of
    // its 20 bytes, so 15 are missing and the cut falls inside the 12 bytes of fields.
    cut_in_fields.insert(cut_in_fields.end(), type9.begin() + 26, type9.begin() + 26 + 4 + 5);
    const Case cases[] = {
        {"a terminator", whole, VocEnd::terminator, 112, 0, 2, 0},
        {"bytes after the terminator", cat({whole, bytes(13, 0x55)}), VocEnd::terminator, 112, 13, 2, 0},
        {"no terminator", Bytes(whole.begin(), whole.end() - 1), VocEnd::end_of_file, 112, 0, 1, 0},
        {"cut off in the sound data", cut_in_data, VocEnd::cut_off, 26, 0, 1, 50},
        {"cut off in a block's fields", cut_in_fields, VocEnd::cut_off, 112, 0, 2, 15},
        {"cut off in a block's header", cat({Bytes(whole.begin(), whole.end() - 1), {1, 0x10}}), VocEnd::cut_header, 112, 0, 1, 0},
        {"a byte that starts no block", cat({Bytes(whole.begin(), whole.end() - 1), {'O', 'g', 'g'}}), VocEnd::not_a_block, 112, 3, 1, 0},
        {"a first block past the end", [&] { Bytes f = whole; f[20] = 0x00; f[21] = 0x10; return f; }(), VocEnd::end_of_file, 4096, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Both ways must give identical results. Without a length or seeking, a cut block and the
        // bytes after the end can be measured only by reading through them.
        for (const bool length_known : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (length_known ? "" : ", read through"));
            const Walk w = walk(c.file, length_known);
            ASSERT_EQ(w.open, VocOpen::ok);
            EXPECT_EQ(w.info.end, c.end);
            EXPECT_EQ(w.info.end_offset, c.end_offset);
            EXPECT_EQ(w.info.after_end, c.after_end);
            ASSERT_EQ(w.blocks.size(), c.blocks);
            // Calling back() on an empty vector is undefined, and the case whose first block lies
            // past the end has no blocks.
            if (c.blocks > 0) {
                EXPECT_EQ(w.blocks.back().missing, c.last_missing);
            }
            EXPECT_NEAR(voc_info_seconds(w.info), played_seconds(c.file), 1e-9);
        }
    }
    // One byte short of the 26-byte header, a wrong first letter, and a first block offset of 25,
    // which falls inside the header.
    const Bytes not_voice[] = {Bytes(whole.begin(), whole.begin() + 25), [&] { Bytes f = whole; f[0] = 'c'; return f; }(),
                               [&] { Bytes f = whole; f[20] = 25; return f; }()};
    for (const Bytes& file : not_voice)
        EXPECT_EQ(walk(file).open, VocOpen::not_voice);
}

// A file of `length` bytes whose blocks' headers and fields are given; every other byte is a
// sample. Counts the bytes read from it.
struct HugeFile {
    // Keyed by file offset. These bytes are laid over the filler, so a gigabyte file costs only a
    // few bytes of memory for each block.
    std::map<std::int64_t, Bytes> parts;
    std::int64_t length = 0;
    std::int64_t position = 0;
    std::int64_t bytes_read = 0;
    ByteStream stream()
    {
        ByteStream s;
        // The stream points back at this object, which must stay where it is for as long as the
        // stream is in use.
        s.context = this;
        s.read = [](void* context, void* buffer, std::uint32_t count) -> std::int64_t {
            auto& f = *static_cast<HugeFile*>(context);
            // At the end of the file this comes to 0, which is how the stream says there is no
            // more.
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, f.length - f.position));
            auto* out = static_cast<std::uint8_t*>(buffer);
            std::fill(out, out + n, 0x80);
            // A part may begin before the bytes asked for or run on past them, so every byte is
            // tested by itself and copied only where it falls inside the request.
            for (const auto& [at, part] : f.parts)
                for (std::size_t i = 0; i < part.size(); ++i)
                    if (at + static_cast<std::int64_t>(i) >= f.position && at + static_cast<std::int64_t>(i) < f.position + static_cast<std::int64_t>(n))
                        out[at + static_cast<std::int64_t>(i) - f.position] = part[i];
            f.position += static_cast<std::int64_t>(n);
            f.bytes_read += static_cast<std::int64_t>(n);
            return static_cast<std::int64_t>(n);
        };
        // Moving the position adds nothing to bytes_read, so the count shows whether sound data
        // was skipped or read.
        s.seek = [](void* context, std::int64_t offset) -> std::int64_t {
            static_cast<HugeFile*>(context)->position = offset;
            return offset;
        };
        return s;
    }
};

// Shows that with seeking the cost follows the number of blocks and not the size of the file.
TEST(VocInfo, AGigabyteIsDescribedFromItsBlockHeadersAlone)
{
    // 4-bit ADPCM at 8000 Hz: a type-1 block and continuations of 16 MB, 1 GB in all.
    HugeFile f;
    const Bytes header = VocBuilder().bytes;
    f.parts[0] = header;
    // The largest length that a block header's three bytes can hold.
    const std::uint32_t largest = 0xFFFFFF;
    std::int64_t at = 26;
    std::uint64_t samples = 0;
    for (int i = 0; i < 64; ++i) {
        // Continuations are two bytes shorter, and this must agree with the length bytes written
        // on the next line: FF FF FF for the first block, FD FF FF for the others.
        const std::uint32_t length = i == 0 ? largest : largest - 2;
        f.parts[at] = i == 0 ? Bytes{1, 0xFF, 0xFF, 0xFF, 131, 1} : Bytes{2, 0xFD, 0xFF, 0xFF};
        // The first block loses two field bytes and the reference byte, which is itself one
        // sample; the rest give two samples a byte. Continuations have neither fields nor
        // reference, so all their bytes are codes.
        samples += i == 0 ? 1 + (largest - 3) * 2ull : (largest - 2) * 2ull;
        at += 4 + length;
    }
    f.parts[at] = {0};
    f.length = at + 1;
    ASSERT_GT(f.length, 1ll << 30);
    const Walk w = walk(f.stream(), f.length);
    // 64 sound blocks and the terminator.
    ASSERT_EQ(w.blocks.size(), 65u);
    std::uint64_t counted = 0;
    for (const VocBlockInfo& b : w.blocks)
        counted += b.samples;
    EXPECT_EQ(counted, samples);
    EXPECT_DOUBLE_EQ(voc_info_seconds(w.info), static_cast<double>(samples) / 8000);
    EXPECT_EQ(w.info.end, VocEnd::terminator);
    // Allows 4 KiB a block and 4 KiB more, 270,336 bytes in all, against over a gigabyte of file.
    EXPECT_LT(f.bytes_read, 65 * 4096 + 4096);
}

} // namespace
