/*
 * Changes a stream's rate through libsoxr, or only turns its samples into floats when both rates
 * are equal. converter_open chooses between the two by leaving the converter empty, which
 * converter_push tests, so opening comes first. Each push appends to the caller's vector and adds
 * to the running frame counts, which tell the caller where the output stands.
 */
#include "pc/card/rate_converter.h"

#include <algorithm>
#include <cmath>

#include "pc/card/soxr_library.h"

namespace pc::card {

namespace {
constexpr std::size_t piece_frames = 2048;
}

void SoxrDelete::operator()(soxr* converter) const { soxr_library()->soxr_delete(converter); }

bool converter_open(RateConverter& c, double in_rate, double out_rate, int channels)
{
    c = RateConverter{};
    c.in_rate = in_rate;
    c.out_rate = out_rate;
    c.channels = channels;
    if (in_rate == out_rate)
        return true;
    const SoxrLibrary* soxr = soxr_library();
    if (!soxr)
        return false;
    const soxr_io_spec_t io = soxr->soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    // High quality measures images below -130 dB: far below the goal of -100 dB, at half the
    // cost of very high quality.
    const soxr_quality_spec_t quality = soxr->soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    c.converter.reset(soxr->soxr_create(in_rate, out_rate, static_cast<unsigned>(channels), &error, &io, &quality, nullptr));
    return c.converter && !error;
}

void converter_push(RateConverter& c, const std::int16_t* in, std::size_t frames, std::vector<float>& out)
{
    const auto channels = static_cast<std::size_t>(c.channels);
    if (!c.converter) {
        for (std::size_t i = 0; in && i < frames * channels; ++i)
            out.push_back(static_cast<float>(in[i]) / 32768.0f);
        // Nothing is held back at equal rates, so a drain adds no frames.
        c.frames_in += in ? frames : 0;
        c.frames_out += in ? frames : 0;
        return;
    }
    const SoxrLibrary* soxr = soxr_library();
    std::size_t taken = 0;
    // Each round offers the input not yet taken and room for 2048 frames, then trims the vector to
    // what was made.
    do {
        const std::size_t start = out.size();
        out.resize(start + piece_frames * channels);
        std::size_t used = 0, made = 0;
        soxr->soxr_process(c.converter.get(), in ? in + taken * channels : nullptr, in ? frames - taken : 0, &used,
                           out.data() + start, piece_frames, &made);
        out.resize(start + made * channels);
        taken += used;
        c.frames_out += made;
        if (!in && made == 0)
            break;
        // Without this, a round that neither takes nor makes anything would repeat for ever.
        if (in && used == 0 && made == 0)
            break;
    } while (!in || taken < frames);
    c.frames_in += taken;
}

// Counted in input frames: 49716 to 44100 Hz gives 145, while any upward conversion gives 128.
std::size_t converter_reach(double in_rate, double out_rate)
{
    // The high-quality filter spans about 110 samples of the lower rate on each side.
    return static_cast<std::size_t>(std::ceil(128 * in_rate / std::min(in_rate, out_rate)));
}

} // namespace pc::card
