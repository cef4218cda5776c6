// A voice file turned into stereo frames at one output rate: the path from the file to the
// speakers, shared by live playback and by rendering to a file.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/card/resampler.h"
#include "sound/voc_reader.h"

namespace pc::card {

struct VoiceRender {
    sound::VocReader reader;
    Resampler resampler;
    std::vector<std::int16_t> decoded;
    bool ended = false;
};

// Opens the file on `in` for output at out_rate.
sound::VocOpen voice_render_open(VoiceRender& render, sound::ByteStream in, std::uint32_t out_rate, bool endless_once);

// Appends the next piece of output to `out` (stereo frames), or reports a marker reached at this
// point (marker >= 0, nothing appended). Returns false at the end of the voice.
bool voice_render_next(VoiceRender& render, std::vector<std::int16_t>& out, std::int32_t& marker);

} // namespace pc::card
