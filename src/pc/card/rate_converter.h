// One stream of sound changed from one rate to another, band-limited through libsoxr at its high
// quality (images and aliases below -130 dB, flat to 0.01 dB up to 0.91 of the lower rate's
// Nyquist frequency). Its output is time-aligned with its input: output frame k stands at
// k / out_rate seconds after the first input frame. Frames go in as 16-bit samples and come out
// as floats on the same scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct soxr;

namespace pc::card {

struct SoxrDelete {
    void operator()(soxr* converter) const;
};

struct RateConverter {
    std::unique_ptr<soxr, SoxrDelete> converter; // none when the rates are equal: frames pass as they stand
    double in_rate = 0;
    double out_rate = 0;
    int channels = 1;
    std::uint64_t frames_in = 0;
    std::uint64_t frames_out = 0;
};

// Sets the converter up; false when libsoxr cannot be loaded or refuses the rates.
bool converter_open(RateConverter& c, double in_rate, double out_rate, int channels);
// Converts `frames` frames (`channels` interleaved samples each) and appends what comes out to
// `out`, `channels` interleaved floats a frame. Passing no frames (in == nullptr) drains what
// the converter still holds, up to the time of the last frame put in.
void converter_push(RateConverter& c, const std::int16_t* in, std::size_t frames, std::vector<float>& out);

// The number of input frames before and after a frame that the converter's filter reaches, so
// that a stream started with this many zeros leaves nothing of its start out.
std::size_t converter_reach(double in_rate, double out_rate);

} // namespace pc::card
