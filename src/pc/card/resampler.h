// A voice on its way to the output: sound at the rates and channel counts the file gives, to
// stereo frames at the output rate.
//
// Clean (the default): each stretch of one rate and channel count is converted band-limited
// (rate_converter.h). Where the rate or the channel count changes, the stretch before is let
// ring out past its end and the stretch after starts with its own lead-in, and the two are added
// where they overlap, so that the sound goes on across the change as one band-limited signal:
// no click. The lead-in is chosen so that the new stretch's frames fall on the output's own, to
// within a 1/128 of a frame. The last `hold` frames stay back until it is known that no new
// stretch adds to them.
//
// Card: the card's DAC holds each sample until the next comes, at the exact rate its clock makes
// (1,000,000 / (256 - TC) Hz). That staircase is made at a whole multiple of the card's rate, at
// least 8 times the output's, and converted band-limited to the output rate: its images sound as
// they did from the card, and nothing above the output's Nyquist frequency folds back.
//
// Equal rates in clean mode pass the samples through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/card/rate_converter.h"

namespace pc::card {

enum class DacMode { clean, card };

// The DAC the environment asks for: VOXBENCH_DAC=card, else clean.
DacMode dac_from_environment();

struct Resampler {
    std::uint32_t out_rate = 44100;
    DacMode dac = DacMode::clean;

    // The stretch being converted: its converter, and where its output frame 0 stands on the
    // output (`first`, a whole frame, before the stretch's own frames by its lead-in of zeros).
    RateConverter stretch;
    bool open = false;
    double stretch_rate = 0; // the file's rate of the stretch (before any hold)
    int stretch_channels = 0;
    int hold = 1;            // card mode: output of the hold, samples per input sample
    std::int64_t first = 0;

    // Stereo frames from output frame `pending_start` on, summed, not yet given out.
    std::vector<float> pending;
    std::int64_t pending_start = 0;
    std::vector<float> converted;   // scratch: what the converter gave
    std::vector<std::int16_t> held; // scratch: card mode's staircase
};

// Appends `frames` input frames of `channels` (1 or 2) interleaved samples at in_rate (Hz, the
// exact rate for card mode) to out as stereo frames at the resampler's rate, as far as they are
// final.
void resample(Resampler& r, const std::int16_t* in, std::size_t frames, int channels, double in_rate,
              std::vector<std::int16_t>& out);

// At the end of the stream: everything still held back, up to the time of the last input frame.
void resample_end(Resampler& r, std::vector<std::int16_t>& out);

// How many output frames a resampler holds back before it gives them out.
std::int64_t resampler_hold(const Resampler& r);
// The output frame at which the input put in so far ends.
std::int64_t resampler_position(const Resampler& r);

} // namespace pc::card
