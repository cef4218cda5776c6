// Recording writes a voice file that is complete after every single write, so that a recording
// cut off at any moment (Stop, a full disk, the program killed) is a valid file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "sound_test_support.h"
#include "sound/voc_writer.h"

using namespace sound_test;
using namespace sound;

namespace {

// Undoes the decoder's widening: a sample held as a multiple of 256 comes back as its unsigned
// byte, so 18432 / 256 + 128 is 200 and silence, 0, is 128.
std::vector<std::uint8_t> to_u8(const std::vector<std::int16_t>& samples)
{
    std::vector<std::uint8_t> out;
    for (const std::int16_t v : samples)
        out.push_back(static_cast<std::uint8_t>(v / 256 + 128));
    return out;
}

TEST(VocWriter, FileIsValidAfterEveryWriteAndHoldsWhatWasWritten)
{
    RecordingFile file;
    VocWriter writer;
    ASSERT_EQ(voc_write_start(writer, file.stream(), 8000), 0);
    std::vector<std::uint8_t> recorded;
    for (int block = 0; block < 5; ++block) {
        // The blocks differ in length (300, 317, 334, 351 and 368 samples) and in content, so a
        // lost, repeated or swapped block shows up in the comparison below.
        std::vector<std::uint8_t> samples(300 + 17 * block);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::uint8_t>(i * 7 + block);
        ASSERT_EQ(voc_write_block(writer, samples.data(), samples.size()), 0);
        recorded.insert(recorded.end(), samples.begin(), samples.end());
    }
    // There are six calls so far, the start and five blocks, so 11 states means that some were
    // caught in the middle of a call and are tested too.
    ASSERT_GE(file.states.size(), 11u);
    std::size_t last = 0;
    for (const Bytes& state : file.states) {
        const Decoded d = decode(state);
        ASSERT_EQ(d.open, sound::VocOpen::ok);
        ASSERT_FALSE(d.failed);
        const auto got = to_u8(d.all());
        // A later state may hold more samples than an earlier one, but never fewer.
        ASSERT_GE(got.size(), last);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), recorded.begin()));
        last = got.size();
    }
    EXPECT_EQ(last, recorded.size());
    const Bytes& final = file.states.back();
    // Header words are stored low byte first: 0x0A, 0x01 reads as 0x010A.
    EXPECT_EQ(final[22] | (final[23] << 8), 0x010A);  // version 1.10
    // The check word is the complement of the version plus 0x1234, cut to 16 bits: 0xFEF5 + 0x1234
    // gives 0x1129.
    EXPECT_EQ(final[24] | (final[25] << 8), 0x1129);  // its check word
    EXPECT_EQ(final[26], 1);                           // type-1 blocks
    // The time constant is 256 - 1000000 / rate, here 256 - 125.
    EXPECT_EQ(final[30], 131);                         // 8000 Hz
    EXPECT_EQ(final[31], 0);                           // 8-bit PCM
    EXPECT_EQ(final.back(), 0);                        // terminator
}

TEST(VocWriter, FullDiskKeepsEveryCompleteBlock)
{
    RecordingFile file;
    // Each block takes 106 bytes because six bytes stand before its 100 samples: the type, a
    // three-byte length, the time constant and the codec.
    file.room = 27 + 2 * 106 + 50; // the header, two blocks of 100 samples and part of a third
    VocWriter writer;
    ASSERT_EQ(voc_write_start(writer, file.stream(), 11000), 0);
    const std::vector<std::uint8_t> samples(100, 200);
    EXPECT_EQ(voc_write_block(writer, samples.data(), samples.size()), 0);
    EXPECT_EQ(voc_write_block(writer, samples.data(), samples.size()), 0);
    EXPECT_EQ(voc_write_block(writer, samples.data(), samples.size()), WRITE_DISK_FULL);
    const Decoded d = decode(file.image);
    ASSERT_EQ(d.open, sound::VocOpen::ok);
    // The vector is 200 samples of the value 200: two whole blocks and nothing of the third.
    EXPECT_EQ(to_u8(d.all()), std::vector<std::uint8_t>(200, 200));
}

TEST(VocWriter, FailedWriteIsAWriteError)
{
    RecordingFile file;
    VocWriter writer;
    ASSERT_EQ(voc_write_start(writer, file.stream(), 4000), 0);
    // The stream breaks only after the start succeeded, so the image already holds a header and
    // must still open after the failed block.
    file.broken = true;
    const std::uint8_t sample = 1;
    EXPECT_EQ(voc_write_block(writer, &sample, 1), WRITE_FAILED);
    EXPECT_EQ(decode(file.image).open, sound::VocOpen::ok);
}

TEST(VocWriter, TimeConstantsOfTheRecordingRates)
{
    EXPECT_EQ(voc_tc_from_rate(4000), 6);
    EXPECT_EQ(voc_tc_from_rate(8000), 131);
    // 1000000 / 11000 is 90.9, which has to be rounded to 91 to give 165; cutting it off would
    // give 166. The way back is 1000000 / 91, or 10989, so the rate does not survive the round
    // trip exactly.
    EXPECT_EQ(voc_tc_from_rate(11000), 165);
    EXPECT_EQ(voc_rate_from_tc(165), 10989u);
}

} // namespace
