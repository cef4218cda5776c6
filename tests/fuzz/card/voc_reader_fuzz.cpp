// Any bytes as a voice file: opened, decoded and resampled to the end, as playback and rendering
// do. Nothing may read out of bounds, hang or produce endless output.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/card/voice_render.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pc::card;
    using namespace sound;
    MemoryBytes memory{data, size, 0};
    VoiceRender render;
    if (voice_render_open(render, memory_stream(memory), 22050, true) != VocOpen::ok)
        return 0;
    std::vector<std::int16_t> out;
    std::int32_t marker = -1;
    std::size_t total = 0;
    // A repeat count of 65534 over a long block is a valid file of hours; a few seconds will do.
    while (total < (1u << 18) && voice_render_next(render, out, marker)) {
        total += out.size();
        out.clear();
    }
    return 0;
}
