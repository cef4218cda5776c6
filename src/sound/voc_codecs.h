// Sample codecs of voice files: G.711 A-law and mu-law, Creative's 8-bit ADPCM packs and the
// 16-bit cards' 4-bit ADPCM. All decode to signed 16-bit samples.
#pragma once

#include <cstdint>

namespace sound {

std::int16_t alaw_to_linear(std::uint8_t code);
std::int16_t mulaw_to_linear(std::uint8_t code);

// An unsigned 8-bit sample as a signed 16-bit one, and the nearest unsigned 8-bit sample to one.
constexpr std::int16_t u8_to_linear(std::uint8_t v) { return static_cast<std::int16_t>((v - 128) * 256); }
std::uint8_t linear_to_u8(std::int16_t sample);

// Creative's 8-bit ADPCM: each block starts with a plain reference sample, then codes of 4, 3
// (the "2.6-bit" pack) or 2 bits move the sample by a step that adapts to the signal.
enum class AdpcmPack : std::uint8_t { four_bit = 1, two_six_bit = 2, two_bit = 3 };

struct AdpcmState {
    std::uint8_t sample = 128; // the current unsigned 8-bit sample
    std::uint8_t step = 0;
};

// Applies one code and returns the new unsigned 8-bit sample.
std::uint8_t adpcm_decode(AdpcmState& state, AdpcmPack pack, std::uint8_t code);
// Applies every code of `count` bytes, high code first, keeping only the state.
void adpcm_skip(AdpcmState& state, AdpcmPack pack, const std::uint8_t* bytes, std::size_t count);
// Codes per byte: 2, 3 or 4.
int adpcm_codes_per_byte(AdpcmPack pack);
// The code at position index (0 = first) of a byte: sign x (codes in a row / 2) + magnitude. The
// 2.6-bit pack's short third code has magnitude 0 or 1, so it is 0, 1, 4 or 5.
std::uint8_t adpcm_code(AdpcmPack pack, std::uint8_t byte, int index);

// The 16-bit cards' 4-bit ADPCM (codec 0x200): one predictor and step per channel.
struct Adpcm16State {
    std::int32_t predictor = 0;
    std::int32_t step = 511;
};
std::int16_t adpcm16_decode(Adpcm16State& state, std::uint8_t nibble);

} // namespace sound
