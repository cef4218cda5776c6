// Sample-rate conversion of a stream by linear interpolation, to stereo frames at the output
// rate. The state carries across calls and across changes of the input rate; equal rates pass
// the samples through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::card {

struct Resampler {
    std::uint32_t out_rate = 44100;
    double position = 1.0;              // of the next output frame; 0 is `last`, k is input frame k-1
    std::int16_t last[2] = {0, 0};      // the input frame before the current input
    double last_step = 1.0;             // input frames per output frame, as last used
};

// Appends `frames` input frames of `channels` (1 or 2) interleaved samples at in_rate to out as
// stereo frames at the resampler's rate.
void resample(Resampler& r, const std::int16_t* in, std::size_t frames, int channels, std::uint32_t in_rate,
              std::vector<std::int16_t>& out);

// At the end of the stream: the output frames that fall within the last input frame's time.
void resample_end(Resampler& r, std::vector<std::int16_t>& out);

} // namespace pc::card
