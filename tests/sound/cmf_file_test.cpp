// Music files: the header checks.
#include <gtest/gtest.h>

#include "sound_test_support.h"
#include "sound/cmf_file.h"

using namespace sound_test;
using namespace sound;

namespace {

TEST(CmfHeader, RealFilesAndBrokenHeaders)
{
    CmfHeader h;
    const Bytes song = read_bytes(data_file("cmf/2.cmf"));
    ASSERT_EQ(cmf_check(song.data(), song.size(), h), "");
    EXPECT_EQ(h.ticks_per_second, 96);
    EXPECT_EQ(h.instrument_count, 24);
    EXPECT_EQ(h.music_offset, 424);

    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> refused = {
        {"another format", read_bytes(data_file("cmf/not-ctmf.cmf"))},
        {"offsets past the end", read_bytes(data_file("cmf/bad-offsets.cmf"))},
        {"instrument count past the end", read_bytes(data_file("cmf/bad-instrument-count.cmf"))},
        {"shorter than a header", Bytes(song.begin(), song.begin() + 30)},
    };
    Bytes zero_ticks = song;
    zero_ticks[12] = zero_ticks[13] = 0;
    refused.push_back({"0 ticks per second", zero_ticks});
    Bytes many_instruments = song;
    many_instruments[36] = 0xF6;
    many_instruments[37] = 0x05; // 1526 instruments: far past the end
    refused.push_back({"instrument block past the end", many_instruments});
    Bytes music_past_end = song;
    music_past_end[8] = 0xFF;
    music_past_end[9] = 0xFF;
    refused.push_back({"music block past the end", music_past_end});
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(cmf_check(c.file.data(), c.file.size(), h), "");
    }
    // Version 1.0 keeps the count in one byte: the high byte is not part of it.
    Bytes old = song;
    old[4] = 0x00;
    old[37] = 0x7F;
    EXPECT_EQ(cmf_check(old.data(), old.size(), h), "");
    EXPECT_EQ(h.instrument_count, 24);
}

} // namespace
