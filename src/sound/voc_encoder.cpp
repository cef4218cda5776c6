/*
 * Turns interleaved 16-bit samples into the blocks of a voice file. voc_format comes first: it
 * checks codec, rate and channels and fills a VocEncoding, which voc_encode_start and then each
 * voc_encode_block take unchanged, so header and blocks agree. Whether the codec needs type-9
 * blocks decides the rate range, the header version and the block layout. A-law and mu-law codes
 * are found by searching a sorted table of what the decoder yields for each code.
 */
#include "sound/voc_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "sound/adpcm_encoder.h"

namespace sound {

namespace {

// A companding law's 256 levels in order, each with its code.
using Levels = std::array<std::pair<std::int16_t, std::uint8_t>, 256>;

Levels levels_of(std::int16_t (*decode)(std::uint8_t))
{
    Levels levels;
    for (int code = 0; code < 256; ++code)
        levels[static_cast<std::size_t>(code)] = {decode(static_cast<std::uint8_t>(code)), static_cast<std::uint8_t>(code)};
    std::sort(levels.begin(), levels.end());
    return levels;
}

std::uint8_t nearest_level(const Levels& levels, std::int16_t sample)
{
    // Code 0 sorts before every other code of the same level, so an exact match is found at its
    // lowest code.
    const auto above = std::lower_bound(levels.begin(), levels.end(), std::pair{sample, std::uint8_t{0}});
    if (above == levels.begin())
        return above->second;
    // The end is tested before above is read, and the test for the first level has made above - 1
    // valid. A tie goes to the upper level: between 8 and 16, sample 12 gives 4 < 4, which is
    // false, so 16 is taken.
    if (above == levels.end() || sample - (above - 1)->first < above->first - sample)
        return (above - 1)->second;
    return above->second;
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

bool voc_uses_type9(VocCodec codec) { return codec == VocCodec::pcm_s16 || codec == VocCodec::alaw || codec == VocCodec::mulaw; }
std::uint32_t voc_lowest_rate(VocCodec codec) { return voc_uses_type9(codec) ? 1000 : 4000; }
std::uint32_t voc_highest_rate(VocCodec codec) { return voc_uses_type9(codec) ? 96000 : 44100; }

std::string voc_format(VocEncoding& format, VocCodec codec, std::uint32_t rate, int channels)
{
    // Filled in before the checks, so after an error it still holds the refused values; only an
    // empty return makes it usable.
    format = VocEncoding{codec, channels, static_cast<double>(rate), 0, 0};
    if (rate < voc_lowest_rate(codec) || rate > voc_highest_rate(codec))
        return "the sample rate must be " + std::to_string(voc_lowest_rate(codec)) + " to " +
               std::to_string(voc_highest_rate(codec)) + " Hz";
    if (channels < 1 || channels > 2)
        return "a voice file has 1 or 2 channels";
    if (voc_is_adpcm8(codec)) {
        if (channels != 1)
            return "ADPCM voice files are mono";
        format.adpcm_paths = adpcm_default_paths;
    }
    if (voc_uses_type9(codec))
        return "";
    // The card plays channels x rate samples a second at 1,000,000 / period, the period being
    // whole microseconds (256 - time constant): the nearest such rate within the range.
    const double wanted_period = 1e6 / (static_cast<double>(rate) * channels);
    double best = 0;
    // For 44100 Hz mono the wanted period is 22.68: 22 gives 45455 Hz, above the range, so 23 wins
    // with time constant 233 and a rate of 43478 Hz. For 22050 Hz stereo both fit, and 23 (21739
    // Hz) is nearer than 22 (22727 Hz).
    for (const double period : {std::floor(wanted_period), std::ceil(wanted_period)}) {
        const double actual = 1e6 / (period * channels);
        const bool fits = period >= 1 && period <= 256 && actual >= voc_lowest_rate(codec) && actual <= voc_highest_rate(codec);
        if (fits && (best == 0 || std::abs(actual - rate) < std::abs(1e6 / (best * channels) - rate)))
            best = period;
    }
    if (best == 0)
        return "no time constant gives that rate";
    format.tc = static_cast<std::uint8_t>(256 - best);
    format.rate = 1e6 / (best * channels);
    return "";
}

std::size_t voc_block_frames(const VocEncoding& format)
{
    const auto second = static_cast<std::size_t>(std::lround(format.rate));
    if (!voc_is_adpcm8(format.codec))
        return second;
    // The reference sample, then whole bytes of codes.
    const auto per_byte = static_cast<std::size_t>(adpcm_codes_per_byte(voc_adpcm_pack(format.codec)));
    // With four codes to a byte and 11111 frames a second, 11110 / 4 * 4 + 1 gives 11109 frames,
    // leaving no byte partly filled.
    return 1 + (second - 1) / per_byte * per_byte;
}

WriteError voc_encode_start(VocWriter& writer, ByteStream out, const VocEncoding& format)
{
    return voc_write_header(writer, out, voc_uses_type9(format.codec) ? 0x0114 : 0x010A);
}

WriteError voc_encode_block(VocWriter& writer, const VocEncoding& format, const std::int16_t* samples, std::size_t frames)
{
    if (frames == 0)
        return WRITE_OK;
    const std::size_t count = frames * static_cast<std::size_t>(format.channels);
    std::vector<std::uint8_t> fields;
    std::vector<std::uint8_t> data;
    if (voc_is_adpcm8(format.codec)) {
        // Only this block's samples are passed, so nothing carries over from the block before.
        // ADPCM is mono, so count equals frames here.
        data = adpcm_encode_block(voc_adpcm_pack(format.codec), samples, count, format.adpcm_paths).bytes;
        fields = {format.tc, static_cast<std::uint8_t>(voc_adpcm_pack(format.codec))};
        return voc_write_typed_block(writer, 1, fields.data(), fields.size(), data.data(), data.size());
    }
    if (format.codec == VocCodec::pcm_u8) {
        std::transform(samples, samples + count, std::back_inserter(data), linear_to_u8);
        if (format.channels == 2) {
            // A stereo block: the time constant of both channels' samples in 16 bits, pack, stereo.
            const std::uint8_t extended[4] = {0, format.tc, 0, 1};
            // Repeated before each stereo block, because the type-1 block that follows uses the
            // settings up; without them it would play as mono.
            if (const WriteError error = voc_write_typed_block(writer, 8, extended, sizeof extended, nullptr, 0))
                return error;
        }
        fields = {format.tc, 0};
        return voc_write_typed_block(writer, 1, fields.data(), fields.size(), data.data(), data.size());
    }
    std::uint16_t codec_word = 4;
    int bits = 8;
    if (format.codec == VocCodec::pcm_s16) {
        bits = 16;
        for (std::size_t i = 0; i < count; ++i)
            put_le(data, static_cast<std::uint16_t>(samples[i]), 2);
    } else {
        codec_word = format.codec == VocCodec::alaw ? 6 : 7;
        const auto law = format.codec == VocCodec::alaw ? linear_to_alaw : linear_to_mulaw;
        std::transform(samples, samples + count, std::back_inserter(data), law);
    }
    // The rate here is per channel, unlike the time constant, which covers channels x rate. The
    // fields must come to 12 bytes in this order.
    put_le(fields, static_cast<std::uint32_t>(std::lround(format.rate)), 4);
    fields.push_back(static_cast<std::uint8_t>(bits));
    fields.push_back(static_cast<std::uint8_t>(format.channels));
    put_le(fields, codec_word, 2);
    put_le(fields, 0, 4); // reserved
    return voc_write_typed_block(writer, 9, fields.data(), fields.size(), data.data(), data.size());
}

std::uint8_t linear_to_alaw(std::int16_t sample)
{
    // Built on the first call and shared by all later ones.
    static const Levels levels = levels_of(alaw_to_linear);
    return nearest_level(levels, sample);
}

std::uint8_t linear_to_mulaw(std::int16_t sample)
{
    static const Levels levels = levels_of(mulaw_to_linear);
    return nearest_level(levels, sample);
}

} // namespace sound
