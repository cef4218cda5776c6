#include "sound/voc_codecs.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace sound {

std::uint8_t linear_to_u8(std::int16_t sample)
{
    return static_cast<std::uint8_t>(std::clamp((sample + 32768 + 128) >> 8, 0, 255));
}

std::int16_t alaw_to_linear(std::uint8_t code)
{
    // Even bits are inverted on the line; segment 0 is linear, each further segment doubles.
    const int v = code ^ 0x55;
    const int segment = (v >> 4) & 7;
    const int mantissa = v & 0x0F;
    int magnitude = (mantissa << 4) + 8;
    if (segment > 0)
        magnitude = ((mantissa << 4) + 0x108) << (segment - 1);
    return static_cast<std::int16_t>((v & 0x80) ? magnitude : -magnitude);
}

std::int16_t mulaw_to_linear(std::uint8_t code)
{
    // All bits are inverted on the line; the segments carry a bias of 0x84.
    const int v = static_cast<std::uint8_t>(~code);
    const int segment = (v >> 4) & 7;
    const int biased = (((v & 0x0F) << 3) + 0x84) << segment;
    return static_cast<std::int16_t>((v & 0x80) ? 0x84 - biased : biased - 0x84);
}

namespace {

struct AdpcmTables {
    std::array<std::int8_t, 64> delta{};
    std::array<std::uint8_t, 64> adjust{};
    int size = 0;
};

// Rows of codes (one row per step size): the delta of each code and how the step moves.
AdpcmTables make_four_bit()
{
    AdpcmTables t;
    t.size = 64;
    for (int row = 0; row < 4; ++row) {
        for (int c = 0; c < 8; ++c) {
            // Row 0 moves by 0..7; row r by the odd numbers 1..15 times 2^(r-1).
            const int magnitude = row == 0 ? c : (2 * c + 1) << (row - 1);
            t.delta[row * 16 + c] = static_cast<std::int8_t>(magnitude);
            t.delta[row * 16 + 8 + c] = static_cast<std::int8_t>(-magnitude);
        }
        for (int half = 0; half < 2; ++half) {
            for (int c = 0; c < 8; ++c) {
                std::uint8_t a = c >= 5 ? 16 : 0;
                if (row > 0 && c == 0)
                    a = 240;
                if (row == 3 && c >= 5)
                    a = 0;
                t.adjust[row * 16 + half * 8 + c] = a;
            }
        }
    }
    return t;
}

// The card's own rule: the step is 1, 2, 4, 8 or 16 (rows 0 to 4), and a code of magnitude m moves
// the sample by m * step + step / 2. m = 0 halves the step, m = 3 doubles it.
AdpcmTables make_two_six_bit()
{
    AdpcmTables t;
    t.size = 40;
    for (int row = 0; row < 5; ++row) {
        const int step = 1 << row;
        for (int m = 0; m < 4; ++m) {
            const int magnitude = m * step + step / 2;
            t.delta[row * 8 + m] = static_cast<std::int8_t>(magnitude);
            t.delta[row * 8 + 4 + m] = static_cast<std::int8_t>(-magnitude);
            std::uint8_t a = 0;
            if (m == 0 && row > 0)
                a = 248;
            if (m == 3 && row < 4)
                a = 8;
            t.adjust[row * 8 + m] = a;
            t.adjust[row * 8 + 4 + m] = a;
        }
    }
    return t;
}

AdpcmTables make_two_bit()
{
    AdpcmTables t;
    t.size = 24;
    const int rows[6][2] = {{0, 1}, {1, 3}, {2, 6}, {4, 12}, {8, 24}, {16, 48}};
    for (int row = 0; row < 6; ++row) {
        t.delta[row * 4 + 0] = static_cast<std::int8_t>(rows[row][0]);
        t.delta[row * 4 + 1] = static_cast<std::int8_t>(rows[row][1]);
        t.delta[row * 4 + 2] = static_cast<std::int8_t>(-rows[row][0]);
        t.delta[row * 4 + 3] = static_cast<std::int8_t>(-rows[row][1]);
        const std::uint8_t down = row > 0 ? 252 : 0;
        const std::uint8_t up = row < 5 ? 4 : 0;
        t.adjust[row * 4 + 0] = down;
        t.adjust[row * 4 + 1] = up;
        t.adjust[row * 4 + 2] = down;
        t.adjust[row * 4 + 3] = up;
    }
    return t;
}

const AdpcmTables& tables_for(AdpcmPack pack)
{
    static const AdpcmTables four = make_four_bit();
    static const AdpcmTables two_six = make_two_six_bit();
    static const AdpcmTables two = make_two_bit();
    switch (pack) {
    case AdpcmPack::four_bit: return four;
    case AdpcmPack::two_six_bit: return two_six;
    default: return two;
    }
}

} // namespace

std::uint8_t adpcm_decode(AdpcmState& state, AdpcmPack pack, std::uint8_t code)
{
    const AdpcmTables& t = tables_for(pack);
    const int i = std::clamp(code + state.step, 0, t.size - 1);
    state.sample = static_cast<std::uint8_t>(std::clamp(state.sample + t.delta[i], 0, 255));
    state.step = static_cast<std::uint8_t>(state.step + t.adjust[i]);
    return state.sample;
}

void adpcm_skip(AdpcmState& state, AdpcmPack pack, const std::uint8_t* bytes, std::size_t count)
{
    const AdpcmTables& t = tables_for(pack);
    const int codes = adpcm_codes_per_byte(pack);
    int sample = state.sample;
    std::uint8_t step = state.step;
    for (std::size_t b = 0; b < count; ++b) {
        for (int c = 0; c < codes; ++c) {
            const int i = std::min(adpcm_code(pack, bytes[b], c) + step, t.size - 1);
            sample = std::clamp(sample + t.delta[i], 0, 255);
            step = static_cast<std::uint8_t>(step + t.adjust[i]);
        }
    }
    state.sample = static_cast<std::uint8_t>(sample);
    state.step = step;
}

int adpcm_codes_per_byte(AdpcmPack pack)
{
    switch (pack) {
    case AdpcmPack::four_bit: return 2;
    case AdpcmPack::two_six_bit: return 3;
    default: return 4;
    }
}

std::uint8_t adpcm_code(AdpcmPack pack, std::uint8_t byte, int index)
{
    switch (pack) {
    case AdpcmPack::four_bit: return index == 0 ? byte >> 4 : byte & 0x0F;
    case AdpcmPack::two_six_bit:
        if (index == 0)
            return byte >> 5;
        if (index == 1)
            return (byte >> 2) & 7;
        // The short third code: its sign in bit 1, a magnitude of 0 or 1 in bit 0.
        return static_cast<std::uint8_t>((byte & 2) << 1 | (byte & 1));
    default: return (byte >> (6 - 2 * index)) & 3;
    }
}

std::int16_t adpcm16_decode(Adpcm16State& state, std::uint8_t nibble)
{
    // Magnitude (2m + 1) / 8 of the step; the predictor leaks slightly towards zero and the step
    // grows for large codes and shrinks for small ones.
    static constexpr int step_scale[8] = {230, 230, 230, 230, 307, 409, 512, 614};
    const int magnitude = nibble & 7;
    const int difference = ((2 * magnitude + 1) * state.step) >> 3;
    int predicted = (state.predictor * 254) >> 8;
    predicted += (nibble & 8) ? -difference : difference;
    state.predictor = std::clamp(predicted, -32768, 32767);
    state.step = std::clamp((state.step * step_scale[magnitude]) >> 8, 511, 32767);
    return static_cast<std::int16_t>(state.predictor);
}

} // namespace sound
