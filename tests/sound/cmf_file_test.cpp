// Music files: the header checks, the labels and which files follow their tempo events.
#include <gtest/gtest.h>

#include "sound/cmf_file.h"
#include "cmf_test_support.h"
#include "sound_test_support.h"

using namespace sound_test;
using namespace sound;

namespace {

// An empty string from cmf_check means the header is accepted, and any other text is the reason
// for refusal. The broken headers are mostly copies of one real song with a few bytes changed, so
// the message that comes back can be tied to the change.
TEST(CmfHeader, RealFilesAndBrokenHeaders)
{
    // Shared by every check in this test; its fields are read only after a check that accepted the
    // file.
    CmfHeader h;
    const Bytes song = read_bytes(data_file("cmf/2.cmf"));
    ASSERT_EQ(cmf_check(song.data(), song.size(), h), "");
    EXPECT_EQ(h.ticks_per_second, 96);
    EXPECT_EQ(h.instrument_count, 24);
    // 40 header bytes and 24 instruments of 16 bytes each: 40 + 384 = 424.
    EXPECT_EQ(h.music_offset, 424);

    struct Case {
        const char* what;
        Bytes file;
        const char* problem;
    };
    std::vector<Case> refused = {
        {"another format", read_bytes(data_file("cmf/not-ctmf.cmf")), "not a Creative Music File"},
        {"offsets past the end", read_bytes(data_file("cmf/bad-offsets.cmf")), "music block outside the file"},
        {"instrument count past the end", read_bytes(data_file("cmf/bad-instrument-count.cmf")),
         "music block outside the file"},
        {"shorter than a header", Bytes(song.begin(), song.begin() + 30), "not a Creative Music File"},
    };
    Bytes zero_ticks = song;
    // The field is 16 bits wide, low byte first, so both bytes have to be cleared.
    zero_ticks[12] = zero_ticks[13] = 0;
    refused.push_back({"0 ticks per second", zero_ticks, "music file with 0 ticks per second"});
    Bytes many_instruments = song;
    many_instruments[36] = 0xF6;
    many_instruments[37] = 0x05; // 1526 instruments: far past the end
    refused.push_back({"instrument block past the end", many_instruments, "instrument block outside the file"});
    Bytes music_past_end = song;
    music_past_end[8] = 0xFF;
    music_past_end[9] = 0xFF;
    music_past_end[14] = 0xFF; // a title past the end as well: the music block is what counts
    refused.push_back({"music block past the end", music_past_end, "music block outside the file"});
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cmf_check(c.file.data(), c.file.size(), h), c.problem);
    }
    // Version 1.0 keeps the count in one byte: the high byte is not part of it.
    Bytes old = song;
    old[4] = 0x00;
    // Read as a 16-bit count this would be 0x7F18, or 32536 instruments, instead of 0x18, or 24.
    old[37] = 0x7F;
    EXPECT_EQ(cmf_check(old.data(), old.size(), h), "");
    EXPECT_EQ(h.instrument_count, 24);
    // Its header ends with that byte, at 37, where a block may start; in a 1.1 file it may not.
    Bytes short_header = cmf_file({0x00, 0xFF, 0x2F, 0x00}, {0x0100, 48, 96, 1, {}});
    // Taking out bytes 37 to 39 moves the single instrument from 40 to 37 and the music from 56 to
    // 53, so both offsets are set again below.
    short_header.erase(short_header.begin() + 37, short_header.begin() + 40);
    short_header[6] = 37;
    short_header[8] = 37 + 16;
    EXPECT_EQ(cmf_check(short_header.data(), short_header.size(), h), "");
    // Only the version changes here. Byte 37 now holds the first byte of the instrument, 0x21, and
    // no longer belongs to a header that ends before it.
    short_header[4] = 0x01;
    EXPECT_EQ(cmf_check(short_header.data(), short_header.size(), h), "instrument block outside the file");
}

// A bad label offset is no reason to refuse a file: cmf_check accepts it and sets that offset to 0
// in the header it fills in.
TEST(CmfHeader, LabelsPointingAnywhereButAtTextAreAbsentAndTheFilePlays)
{
    // Header, "Tempi\0" at 40, "Anon" at 46 running into the two instruments at 50, music at 82.
    const Bytes music = {0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
    const Bytes base = cmf_file(music, {0x0101, 48, 96, 2, {'T', 'e', 'm', 'p', 'i', 0, 'A', 'n', 'o', 'n'}});
    ASSERT_EQ(base.size(), 82u + music.size());
    struct Case {
        const char* what;
        unsigned offset;
        unsigned kept; // the header's offset, 0 for absent
        const char* text;
    };
    // Without the limit at the instruments, the text at 46 would run on into the patch bytes 0x21
    // 0x21 and read "Anon!!" and more.
    const Case cases[] = {
        {"none", 0, 0, ""},
        {"a text", 40, 40, "Tempi"},
        {"a text without its zero byte ends at the instruments", 46, 46, "Anon"},
        {"far past the end", 24320, 0, ""},
        {"just past the end", static_cast<unsigned>(base.size()), 0, ""},
        {"inside the header", 20, 0, ""},
        {"inside the instruments", 50 + 5, 0, ""},
        {"at the music block", 82, 0, ""},
        {"inside the music block", 84, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = base;
        // Title, composer and remarks offsets all get the same value, so each case tries all three
        // fields.
        for (const std::size_t field : {14u, 16u, 18u}) {
            // Low byte first: 24320 is 0x5F00 and is stored as 00 5F.
            file[field] = static_cast<std::uint8_t>(c.offset);
            file[field + 1] = static_cast<std::uint8_t>(c.offset >> 8);
        }
        CmfHeader h;
        ASSERT_EQ(cmf_check(file.data(), file.size(), h), "");
        for (const std::uint16_t offset : {h.title_offset, h.composer_offset, h.remarks_offset}) {
            EXPECT_EQ(offset, c.kept);
            EXPECT_EQ(cmf_label(file.data(), file.size(), h, offset), c.text);
        }
        // This passes the offset as stored in the file, not the one cmf_check has cleared, so
        // cmf_label has to check the bounds itself.
        EXPECT_EQ(cmf_label(file.data(), file.size(), h, static_cast<std::uint16_t>(c.offset)), c.text)
            << "the file's own offset reads the same";
    }
}

TEST(CmfHeader, OnlyVersionsOtherThanOneZeroAndOneOneFollowTheirTempo)
{
    struct Case {
        std::uint16_t version;
        // The ticks per quarter note that tempo events are applied to, or 0 when the file keeps to
        // its header's ticks per second.
        std::uint16_t base;
    };
    // Versions below, between and above the usual ones show that just the two exact values 0x0100
    // and 0x0101 give 0.
    for (const Case c : {Case{0x0100, 0}, Case{0x0101, 0}, Case{0xFFFF, 384}, Case{0x0102, 384}, Case{0x0000, 384}}) {
        const Bytes file = cmf_file({0x00, 0xFF, 0x2F, 0x00}, {c.version, 384, 96, 0, {}});
        CmfHeader h;
        ASSERT_EQ(cmf_check(file.data(), file.size(), h), "");
        EXPECT_EQ(cmf_tempo_base(h), c.base) << std::hex << c.version;
    }
}

} // namespace
