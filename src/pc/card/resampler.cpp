#include "pc/card/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pc::card {

namespace {

// Long enough for a stretch's lead-in to reach back from its start: the filter's reach plus the
// tries for a lead-in that lands on the output's frames, at the card's lowest rate (3,906 Hz).
constexpr double hold_seconds = 0.05;
constexpr std::size_t lead_in_tries = 64;
// The staircase of card mode is made at no less than this many times the output rate.
constexpr double staircase_oversampling = 8;

// Adds frames (`channels` floats each) into the pending stereo frames at output frame `at`. What
// falls before the pending frames was given out already: only a lead-in longer than the hold
// (a rate below the card's lowest) reaches there, with little but its zeros.
void add_at(Resampler& r, std::int64_t at, const std::vector<float>& frames, int channels)
{
    const auto ch = static_cast<std::size_t>(channels);
    const std::size_t count = frames.size() / ch;
    const std::int64_t end = at + static_cast<std::int64_t>(count);
    if (end <= r.pending_start)
        return;
    const auto needed = static_cast<std::size_t>(end - r.pending_start) * 2;
    if (r.pending.size() < needed)
        r.pending.resize(needed, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t to = at + static_cast<std::int64_t>(i) - r.pending_start;
        if (to < 0)
            continue;
        r.pending[2 * static_cast<std::size_t>(to)] += frames[i * ch];
        r.pending[2 * static_cast<std::size_t>(to) + 1] += frames[i * ch + ch - 1];
    }
}

// Gives out the pending frames before output frame `until`.
void give_out(Resampler& r, std::int64_t until, std::vector<std::int16_t>& out)
{
    const std::int64_t have = static_cast<std::int64_t>(r.pending.size() / 2);
    const std::int64_t n = std::min(until - r.pending_start, have);
    if (n <= 0)
        return;
    const auto samples = static_cast<std::size_t>(2 * n);
    for (std::size_t i = 0; i < samples; ++i)
        out.push_back(static_cast<std::int16_t>(std::clamp(std::lround(r.pending[i] * 32768.0f), -32768L, 32767L)));
    r.pending.erase(r.pending.begin(), r.pending.begin() + static_cast<std::ptrdiff_t>(samples));
    r.pending_start += n;
}

// Converts frames of the stretch (nullptr: drains it) into the pending frames.
void push(Resampler& r, const std::int16_t* in, std::size_t frames)
{
    const std::uint64_t before = r.stretch.frames_out;
    r.converted.clear();
    converter_push(r.stretch, in, frames, r.converted);
    add_at(r, r.first + static_cast<std::int64_t>(before), r.converted, r.stretch.channels);
}

// Where the stretch's input has reached, in output frames.
double stretch_end(const Resampler& r)
{
    return static_cast<double>(r.first) + static_cast<double>(r.stretch.frames_in) * r.out_rate / r.stretch.in_rate;
}

// Lets the stretch ring out past its end and drains it.
void close_stretch(Resampler& r, bool ring_out)
{
    if (!r.open)
        return;
    if (ring_out && r.stretch.converter) {
        const std::size_t reach = converter_reach(r.stretch.in_rate, r.out_rate);
        const std::vector<std::int16_t> zeros(reach * static_cast<std::size_t>(r.stretch.channels), 0);
        push(r, zeros.data(), reach);
    }
    push(r, nullptr, 0);
    r.open = false;
}

// Starts a stretch at output time `at` (in frames): its frames at `rate` (the hold's rate in card
// mode) pass through the converter after a lead-in of zeros that puts them on the output's frames.
void open_stretch(Resampler& r, double at, double rate, int channels)
{
    const double step = r.out_rate / rate; // output frames an input frame
    std::size_t lead_in = 0;
    if (rate != r.out_rate && at > 0) {
        const std::size_t reach = converter_reach(rate, r.out_rate);
        double best = 1;
        for (std::size_t l = reach; l < reach + lead_in_tries; ++l) {
            const double first = at - static_cast<double>(l) * step;
            const double off = std::abs(first - std::round(first));
            if (off < best) {
                best = off;
                lead_in = l;
            }
        }
    }
    r.first = std::llround(at - static_cast<double>(lead_in) * step);
    r.open = converter_open(r.stretch, rate, r.out_rate, channels); // not open: silence
    if (r.open && lead_in > 0) {
        const std::vector<std::int16_t> zeros(lead_in * static_cast<std::size_t>(channels), 0);
        push(r, zeros.data(), lead_in);
    }
}

} // namespace

DacMode dac_from_environment()
{
    const char* dac = std::getenv("VOXBENCH_DAC");
    return dac && std::strcmp(dac, "card") == 0 ? DacMode::card : DacMode::clean;
}

std::int64_t resampler_hold(const Resampler& r) { return std::llround(hold_seconds * r.out_rate); }

std::int64_t resampler_position(const Resampler& r)
{
    return r.open ? std::llround(stretch_end(r)) : r.pending_start + static_cast<std::int64_t>(r.pending.size() / 2);
}

void resample(Resampler& r, const std::int16_t* in, std::size_t frames, int channels, double in_rate,
              std::vector<std::int16_t>& out)
{
    if (frames == 0 || in_rate <= 0 || (channels != 1 && channels != 2))
        return;
    if (!r.open || in_rate != r.stretch_rate || channels != r.stretch_channels) {
        const double at = r.open ? stretch_end(r) : static_cast<double>(r.pending_start + static_cast<std::int64_t>(r.pending.size() / 2));
        close_stretch(r, true);
        r.stretch_rate = in_rate;
        r.stretch_channels = channels;
        r.hold = r.dac == DacMode::card ? static_cast<int>(std::ceil(staircase_oversampling * r.out_rate / in_rate)) : 1;
        open_stretch(r, at, in_rate * r.hold, channels);
    }
    if (!r.open)
        return;
    if (r.hold > 1) {
        // Each sample held for `hold` samples of the staircase's rate.
        const auto ch = static_cast<std::size_t>(channels);
        r.held.resize(frames * ch * static_cast<std::size_t>(r.hold));
        std::int16_t* to = r.held.data();
        for (std::size_t f = 0; f < frames; ++f)
            for (int k = 0; k < r.hold; ++k)
                to = std::copy_n(in + f * ch, ch, to);
        push(r, r.held.data(), frames * static_cast<std::size_t>(r.hold));
    } else {
        push(r, in, frames);
    }
    // Final: what this stretch has put out, and nothing a next stretch's lead-in could reach.
    const std::int64_t converted = r.first + static_cast<std::int64_t>(r.stretch.frames_out);
    give_out(r, std::min(converted, static_cast<std::int64_t>(std::floor(stretch_end(r))) - resampler_hold(r)), out);
}

void resample_end(Resampler& r, std::vector<std::int16_t>& out)
{
    if (!r.open) {
        give_out(r, r.pending_start + static_cast<std::int64_t>(r.pending.size() / 2), out);
        return;
    }
    const double end = stretch_end(r);
    close_stretch(r, false);
    give_out(r, std::llround(end), out);
    r.pending.clear();
}

} // namespace pc::card
