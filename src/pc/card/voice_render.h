// A voice file turned into stereo frames at one output rate: the path from the file to the
// speakers, shared by live playback and by rendering to a file.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "pc/card/resampler.h"
#include "sound/voc_reader.h"

namespace pc::card {

struct VoiceMarker {
    std::int64_t frame = 0; // the output frame it stands before
    std::int32_t value = 0;
};

struct VoiceRender {
    sound::VocReader reader;
    Resampler resampler;
    std::vector<std::int16_t> decoded;
    std::vector<std::int16_t> ready; // output frames made and not yet handed on
    std::size_t ready_used = 0;      // samples of `ready` handed on
    std::int64_t given = 0;          // output frames handed on
    std::deque<VoiceMarker> markers; // read, their place not yet reached
    bool ended = false;
};

// Opens the file on `in` for output at out_rate, the DAC as `dac` says.
sound::VocOpen voice_render_open(VoiceRender& render, sound::ByteStream in, std::uint32_t out_rate, bool endless_once,
                                 DacMode dac = DacMode::clean);

// Appends the next piece of output to `out` (stereo frames), or reports a marker reached at this
// point of the output (marker >= 0, nothing appended). Returns false at the end of the voice.
bool voice_render_next(VoiceRender& render, std::vector<std::int16_t>& out, std::int32_t& marker);

} // namespace pc::card
