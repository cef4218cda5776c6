/*
 * Steps a fractional position through each input buffer and blends the two frames around it,
 * writing mono input to both sides. The position and the last input frame stay in the state, so
 * blending runs on across buffers until resample_end repeats that frame for the remainder.
 */
#include "pc/card/resampler.h"

#include <cmath>

namespace pc::card {

void resample(Resampler& r, const std::int16_t* in, std::size_t frames, int channels, std::uint32_t in_rate,
              std::vector<std::int16_t>& out)
{
    if (frames == 0 || in_rate == 0)
        return;
    const double step = static_cast<double>(in_rate) / r.out_rate;
    r.last_step = step;
    const auto n = static_cast<double>(frames);
    auto sample = [&](std::size_t k, int c) -> double {
        if (k == 0)
            return r.last[c];
        return in[(k - 1) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channels == 2 ? c : 0)];
    };
    // Below n, frame k + 1 is still inside the buffer.
    while (r.position < n) {
        const auto k = static_cast<std::size_t>(r.position);
        const double f = r.position - static_cast<double>(k);
        for (int c = 0; c < 2; ++c) {
            const double a = sample(k, c);
            const double v = f == 0.0 ? a : a + f * (sample(k + 1, c) - a);
            out.push_back(static_cast<std::int16_t>(std::lround(v)));
        }
        r.position += step;
    }
    // With step 0.5, two frames from position 1.0 give output at 1.0 and 1.5; 2.0 becomes 0.0, the
    // frame saved below.
    r.position -= n;
    const std::size_t lastk = (frames - 1) * static_cast<std::size_t>(channels);
    r.last[0] = in[lastk];
    r.last[1] = in[lastk + (channels == 2 ? 1 : 0)];
}

void resample_end(Resampler& r, std::vector<std::int16_t>& out)
{
    while (r.position < 1.0) {
        out.push_back(r.last[0]);
        out.push_back(r.last[1]);
        r.position += r.last_step;
    }
}

} // namespace pc::card
