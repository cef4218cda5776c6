/*
 * Pulls decoded chunks from the voice reader on demand, resamples them to stereo and hands the
 * result on in pieces cut at markers. voice_render_open comes first, as it sizes the decode
 * buffer; voice_render_next is then called until it returns false. More of the file is read only
 * once `ready` is drained.
 */
#include "pc/card/voice_render.h"

#include <algorithm>

namespace pc::card {

namespace {
constexpr std::size_t piece_samples = 2048;
}

sound::VocOpen voice_render_open(VoiceRender& render, sound::ByteStream in, std::uint32_t out_rate, bool endless_once,
                                 DacMode dac)
{
    const sound::VocOpen result = sound::voc_open(render.reader, in);
    render.reader.endless_once = endless_once;
    // The resampler starts afresh, but `given`, `markers`, `ready` and `ended` are not reset, so
    // each voice needs a new VoiceRender.
    render.resampler = Resampler{};
    render.resampler.out_rate = out_rate;
    render.resampler.dac = dac;
    render.decoded.resize(piece_samples);
    return result;
}

bool voice_render_next(VoiceRender& render, std::vector<std::int16_t>& out, std::int32_t& marker)
{
    marker = -1;
    for (;;) {
        // A marker is reached when the output before it has been handed on (or there is no more).
        if (!render.markers.empty() &&
            (render.markers.front().frame <= render.given || (render.ended && render.ready_used == render.ready.size()))) {
            marker = render.markers.front().value;
            render.markers.pop_front();
            return true;
        }
        if (render.ready_used < render.ready.size()) {
            std::size_t frames = (render.ready.size() - render.ready_used) / 2;
            // Stops the piece just short of the next marker: with 400 frames given, 1024 ready and
            // a marker at 1000, 600 go out and the following call reports the marker. The
            // difference is at least 1, since a marker already reached returned above.
            if (!render.markers.empty())
                frames = std::min<std::size_t>(frames, static_cast<std::size_t>(render.markers.front().frame - render.given));
            const auto from = render.ready.begin() + static_cast<std::ptrdiff_t>(render.ready_used);
            out.insert(out.end(), from, from + static_cast<std::ptrdiff_t>(2 * frames));
            render.ready_used += 2 * frames;
            render.given += static_cast<std::int64_t>(frames);
            return true;
        }
        render.ready.clear();
        render.ready_used = 0;
        if (render.ended)
            return false;
        const sound::VocChunk chunk = sound::voc_read(render.reader, render.decoded.data(), render.decoded.size());
        if (chunk.marker >= 0) {
            render.markers.push_back({resampler_position(render.resampler), chunk.marker});
        } else if (chunk.frames == 0) {
            // The loop goes on, so the resampler's tail and any remaining markers still go out
            // before false is returned.
            render.ended = true;
            resample_end(render.resampler, render.ready);
        } else {
            // The card's DAC runs at its clock's exact rate; clean sound at the rate the file gives.
            const double rate = render.resampler.dac == DacMode::card ? chunk.exact_rate : chunk.rate;
            resample(render.resampler, render.decoded.data(), chunk.frames, chunk.channels, rate, render.ready);
        }
    }
}

} // namespace pc::card
