// Encoding voice files: every codec read back through the voice reader (the driver's own
// decoding), the ADPCM search against a code-by-code encoder, the rates type-1 blocks can hold.
#include <gtest/gtest.h>

#include <cstdlib>

#include "adpcm_baseline.h"
#include "sound_test_support.h"
#include "sound/adpcm_encoder.h"
#include "sound/voc_encoder.h"

using namespace sound_test;
using namespace sound;

namespace {

constexpr AdpcmPack packs[] = {AdpcmPack::four_bit, AdpcmPack::two_six_bit, AdpcmPack::two_bit};
constexpr VocCodec adpcm_codecs[] = {VocCodec::adpcm4, VocCodec::adpcm26, VocCodec::adpcm2};

// The whole of `samples` written in `format`, block by block, as a voice file in memory.
Bytes encode(const VocEncoding& format, const std::vector<std::int16_t>& samples)
{
    RecordingFile file;
    file.keep_states = false;
    VocWriter writer;
    EXPECT_EQ(voc_encode_start(writer, file.stream(), format), 0);
    const std::size_t block = voc_block_frames(format) * static_cast<std::size_t>(format.channels);
    for (std::size_t start = 0; start < samples.size(); start += block) {
        const std::size_t count = std::min(block, samples.size() - start);
        EXPECT_EQ(voc_encode_block(writer, format, samples.data() + start, count / static_cast<std::size_t>(format.channels)), 0);
    }
    return file.image;
}

VocEncoding format_of(VocCodec codec, std::uint32_t rate, int channels)
{
    VocEncoding format;
    EXPECT_EQ(voc_format(format, codec, rate, channels), "");
    return format;
}

// The block types of a voice file in order.
std::vector<int> block_types(const Bytes& file)
{
    std::vector<int> types;
    for (std::size_t at = 26; at < file.size() && file[at] != 0; at += 4 + (file[at + 1] | file[at + 2] << 8 | file[at + 3] << 16))
        types.push_back(file[at]);
    return types;
}

TEST(AdpcmEncoder, FileDecodesToWhatTheSearchPredicted)
{
    const auto signal = two_tones_and_noise(8000);
    for (const AdpcmPack pack : packs) {
        // Counts that fill the last byte of codes and ones that leave it partly empty.
        for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{7999}, std::size_t{8000}}) {
            SCOPED_TRACE(testing::Message() << "pack " << int(pack) << ", " << count << " samples");
            const AdpcmBlock block = adpcm_encode_block(pack, signal.data(), count, adpcm_default_paths);
            const auto per_byte = static_cast<std::size_t>(adpcm_codes_per_byte(pack));
            ASSERT_EQ(block.decoded.size(), 1 + (block.bytes.size() - 1) * per_byte);
            EXPECT_GE(block.decoded.size(), count);
            EXPECT_LT(block.decoded.size(), count + per_byte);
            const Bytes file = VocBuilder().block(1, cat({{131, static_cast<std::uint8_t>(pack)}, block.bytes})).end().bytes;
            std::vector<std::int16_t> predicted;
            for (const std::uint8_t v : block.decoded)
                predicted.push_back(u8_to_linear(v));
            EXPECT_EQ(decode(file).all(), predicted);
        }
    }
}

// The search's gain in SNR over choosing each code by itself. The goal is 5 dB for every pack;
// the floors sit half a decibel under what the search reaches today, so that a change that
// makes it worse shows. The figures are deterministic: the signal and the search are.
TEST(AdpcmEncoder, GainsOverChoosingCodeByCode)
{
    const auto signal = two_tones_and_noise(3 * 8000 + 123);
    struct Case {
        VocCodec codec;
        double gain;
    };
    for (const Case c : {Case{VocCodec::adpcm4, 7.5}, Case{VocCodec::adpcm26, 7.5}, Case{VocCodec::adpcm2, 6.5}}) {
        const Decoded played = decode(encode(format_of(c.codec, 8000, 1), signal));
        ASSERT_EQ(played.pieces.size(), 1u);
        EXPECT_EQ(played.pieces[0].rate, 8000u);
        const double searched = snr_db(signal, played.all());
        const double greedy = snr_db(signal, greedy_adpcm(voc_adpcm_pack(c.codec), signal));
        EXPECT_GE(searched - greedy, c.gain) << "codec " << int(c.codec) << ": searched " << searched << " dB, code by code " << greedy << " dB";
        EXPECT_LE(played.all().size() - signal.size(), 3u); // the last byte's spare codes
    }
}

TEST(AdpcmEncoder, PackedBytesReadBackAsTheirCodes)
{
    for (const AdpcmPack pack : packs) {
        for (int byte = 0; byte < 256; ++byte) {
            std::uint8_t codes[4];
            for (int i = 0; i < adpcm_codes_per_byte(pack); ++i)
                codes[i] = adpcm_code(pack, static_cast<std::uint8_t>(byte), i);
            ASSERT_EQ(adpcm_pack_byte(pack, codes), byte) << "pack " << int(pack);
        }
    }
}

TEST(VocEncoder, CompandingTakesTheNearestLevel)
{
    struct Law {
        std::uint8_t (*encode)(std::int16_t);
        std::int16_t (*decode)(std::uint8_t);
    };
    for (const Law law : {Law{linear_to_alaw, alaw_to_linear}, Law{linear_to_mulaw, mulaw_to_linear}}) {
        for (int x = -32768; x <= 32767; ++x) {
            int nearest = 1 << 20;
            for (int code = 0; code < 256; ++code)
                nearest = std::min(nearest, std::abs(law.decode(static_cast<std::uint8_t>(code)) - x));
            ASSERT_EQ(std::abs(law.decode(law.encode(static_cast<std::int16_t>(x))) - x), nearest) << x;
        }
    }
}

TEST(VocEncoder, TypeOneRatesAreTheNearestATimeConstantGives)
{
    struct Case {
        VocCodec codec;
        std::uint32_t asked;
        int channels;
        std::uint8_t tc;
        double rate;
    };
    for (const Case c : {Case{VocCodec::pcm_u8, 8000, 1, 131, 8000}, Case{VocCodec::pcm_u8, 11025, 1, 165, 1e6 / 91},
                         Case{VocCodec::adpcm2, 4000, 1, 6, 4000},
                         // 45,454 Hz (period 22) is nearer 44,100 but above the range.
                         Case{VocCodec::adpcm4, 44100, 1, 233, 1e6 / 23},
                         // Stereo: the time constant of both channels' samples.
                         Case{VocCodec::pcm_u8, 11025, 2, 211, 1e6 / 90}, Case{VocCodec::pcm_u8, 22050, 2, 233, 1e6 / 46},
                         Case{VocCodec::pcm_s16, 11025, 1, 0, 11025}, Case{VocCodec::mulaw, 96000, 2, 0, 96000}}) {
        SCOPED_TRACE(testing::Message() << c.asked << " Hz, " << c.channels << " channels");
        const VocEncoding f = format_of(c.codec, c.asked, c.channels);
        EXPECT_EQ(f.tc, c.tc);
        EXPECT_DOUBLE_EQ(f.rate, c.rate);
    }
}

TEST(VocEncoder, RefusesRatesAndChannelsItsBlocksCannotHold)
{
    struct Case {
        VocCodec codec;
        std::uint32_t rate;
        int channels;
    };
    for (const Case c : {Case{VocCodec::pcm_u8, 3999, 1}, Case{VocCodec::adpcm4, 44101, 1}, Case{VocCodec::pcm_s16, 999, 1},
                         Case{VocCodec::alaw, 96001, 1}, Case{VocCodec::adpcm26, 8000, 2}, Case{VocCodec::pcm_u8, 8000, 3}}) {
        VocEncoding f;
        EXPECT_NE(voc_format(f, c.codec, c.rate, c.channels), "") << c.rate << " Hz, " << c.channels << " channels";
    }
}

TEST(VocEncoder, PcmCodecsPlayBackExactlyInTheirBlocksAndVersion)
{
    // 2.5 s of a ramp through every 8-bit level, different on the right.
    std::vector<std::int16_t> mono(20000), stereo(40000);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = u8_to_linear(static_cast<std::uint8_t>(i * 7));
        stereo[2 * i] = mono[i];
        stereo[2 * i + 1] = u8_to_linear(static_cast<std::uint8_t>(255 - i % 256));
    }
    struct Case {
        VocCodec codec;
        int channels;
        std::uint16_t version;
        std::vector<int> types;
    };
    for (const Case& c : {Case{VocCodec::pcm_u8, 1, 0x010A, {1, 1, 1}}, Case{VocCodec::pcm_u8, 2, 0x010A, {8, 1, 8, 1, 8, 1}},
                          Case{VocCodec::pcm_s16, 1, 0x0114, {9, 9, 9}}, Case{VocCodec::pcm_s16, 2, 0x0114, {9, 9, 9}}}) {
        SCOPED_TRACE(testing::Message() << "codec " << int(c.codec) << ", " << c.channels << " channels");
        const auto& input = c.channels == 1 ? mono : stereo;
        const Bytes file = encode(format_of(c.codec, 8000, c.channels), input);
        EXPECT_EQ(file[22] | file[23] << 8, c.version);
        EXPECT_EQ(file[24] | file[25] << 8, (~c.version + 0x1234) & 0xFFFF);
        EXPECT_EQ(block_types(file), c.types);
        const Decoded played = decode(file);
        ASSERT_EQ(played.pieces.size(), 1u);
        EXPECT_EQ(played.pieces[0].rate, c.channels == 2 && c.codec == VocCodec::pcm_u8 ? 7937u : 8000u); // 1e6 / 126 a side
        EXPECT_EQ(played.pieces[0].channels, c.channels);
        EXPECT_EQ(played.all(), input);
    }
}

} // namespace
