// What the ADPCM encoder is measured against, shared by its tests and its benchmark: a test
// signal, a code-by-code (greedy) encoder and the signal-to-noise ratio.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/voc_codecs.h"

namespace sound_test {

// Two tones (440 Hz at half of full scale, 1234 Hz at a quarter) and white noise (up to 1000),
// 16-bit at 8000 Hz. `level` scales it all.
inline std::vector<std::int16_t> two_tones_and_noise(std::size_t count, double level = 1)
{
    std::vector<std::int16_t> s(count);
    std::uint32_t seed = 2024;
    const double pi = std::acos(-1.0);
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = (static_cast<double>(seed >> 8) / (1u << 24) - 0.5) * 2000;
        const double t = static_cast<double>(i) / 8000;
        const double tones = 16384 * std::sin(2 * pi * 440 * t) + 8192 * std::sin(2 * pi * 1234 * t);
        s[i] = static_cast<std::int16_t>(std::lround(level * (tones + noise)));
    }
    return s;
}

// Code by code, the code whose decoded sample comes nearest the input; the first sample is the
// reference. Returns the decoded signal as 16-bit samples.
inline std::vector<std::int16_t> greedy_adpcm(sound::AdpcmPack pack, const std::vector<std::int16_t>& input)
{
    using namespace sound;
    // The codes each position of a byte can hold (the 2.6-bit pack's third has fewer).
    const int per_byte = adpcm_codes_per_byte(pack);
    std::vector<std::vector<std::uint8_t>> codes(static_cast<std::size_t>(per_byte));
    for (int position = 0; position < per_byte; ++position) {
        auto& at = codes[static_cast<std::size_t>(position)];
        for (int byte = 0; byte < 256; ++byte)
            at.push_back(adpcm_code(pack, static_cast<std::uint8_t>(byte), position));
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
    }
    const std::uint8_t reference = linear_to_u8(input[0]);
    AdpcmState state{reference, 0};
    std::vector<std::int16_t> out(1, u8_to_linear(reference));
    for (std::size_t i = 1; i < input.size(); ++i) {
        AdpcmState best = state;
        long best_error = -1;
        for (const std::uint8_t c : codes[(i - 1) % static_cast<std::size_t>(per_byte)]) {
            AdpcmState trial = state;
            const long error = std::labs(u8_to_linear(adpcm_decode(trial, pack, c)) - input[i]);
            if (best_error < 0 || error < best_error) {
                best_error = error;
                best = trial;
            }
        }
        state = best;
        out.push_back(u8_to_linear(state.sample));
    }
    return out;
}

// Signal-to-noise ratio in dB of `decoded` against `input`, over the input's length.
inline double snr_db(const std::vector<std::int16_t>& input, const std::vector<std::int16_t>& decoded)
{
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const double d = i < decoded.size() ? decoded[i] - input[i] : input[i];
        signal += static_cast<double>(input[i]) * input[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / noise);
}

} // namespace sound_test
