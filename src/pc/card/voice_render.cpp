/*
 * Pulls a voice file through the reader in pieces and resamples each to the output rate, flushing
 * the resampler once at the end.
 */
#include "pc/card/voice_render.h"

namespace pc::card {

namespace {
constexpr std::size_t piece_samples = 2048;
}

sound::VocOpen voice_render_open(VoiceRender& render, sound::ByteStream in, std::uint32_t out_rate, bool endless_once)
{
    const sound::VocOpen result = sound::voc_open(render.reader, in);
    render.reader.endless_once = endless_once;
    render.resampler = Resampler{out_rate};
    render.decoded.resize(piece_samples);
    return result;
}

bool voice_render_next(VoiceRender& render, std::vector<std::int16_t>& out, std::int32_t& marker)
{
    marker = -1;
    const sound::VocChunk chunk = sound::voc_read(render.reader, render.decoded.data(), render.decoded.size());
    if (chunk.marker >= 0) {
        marker = chunk.marker;
        return true;
    }
    if (chunk.frames == 0) {
        // The resampler's tail is flushed only once; later calls append nothing.
        if (!render.ended) {
            render.ended = true;
            resample_end(render.resampler, out);
        }
        // This tests the whole of out, so leftovers from earlier calls also give true: the caller
        // must empty out to see the end.
        return !out.empty();
    }
    // Channels and rate go in with each chunk, so they may change within a file.
    resample(render.resampler, render.decoded.data(), chunk.frames, chunk.channels, chunk.rate, out);
    return true;
}

} // namespace pc::card
