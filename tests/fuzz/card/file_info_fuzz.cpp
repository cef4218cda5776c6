// Any bytes described as cardkit info describes them: as a voice file walked block by block
// (its length known, and read through as from a pipe), and as a music file. The walks must stay
// inside the bytes and agree with the players: a voice file without repeats lasts what the
// reader decodes, and a music block ends at the tick where the sequencer ends it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/card/cmf_sequencer.h"
#include "sound/cmf_info.h"
#include "sound/voc_info.h"

namespace {

using namespace sound;

struct Walked {
    double seconds = 0;
    bool repeats = false; // a type-6 block the reader acts on
    VocEnd end = VocEnd::none;
};

Walked walk(const std::uint8_t* data, std::size_t size, bool length_known)
{
    MemoryBytes memory{data, size, 0};
    ByteStream in = memory_stream(memory);
    if (!length_known)
        in.seek = nullptr;
    VocInfo info;
    Walked w;
    if (voc_info_open(info, in, length_known ? static_cast<std::int64_t>(size) : -1) != VocOpen::ok)
        return w;
    VocBlockInfo block;
    while (voc_info_next(info, block)) {
        if (block.offset < 0 || static_cast<std::size_t>(block.offset) >= size || block.missing > block.length)
            std::abort();
        w.repeats = w.repeats || (block.type == 6 && !block.too_short);
    }
    w.seconds = voc_info_seconds(info);
    w.end = info.end;
    return w;
}

// The seconds the reader decodes, or -1 when there is more than a little to decode.
double decoded_seconds(const std::uint8_t* data, std::size_t size)
{
    MemoryBytes memory{data, size, 0};
    VocReader reader;
    if (voc_open(reader, memory_stream(memory)) != VocOpen::ok)
        return 0;
    reader.endless_once = true;
    std::vector<std::int16_t> out(4096);
    double seconds = 0;
    std::size_t frames = 0;
    for (VocChunk c; (c = voc_read(reader, out.data(), out.size())).frames > 0 || c.marker >= 0;) {
        seconds += static_cast<double>(c.frames) / c.rate;
        if ((frames += c.frames) > (1u << 20))
            return -1;
    }
    return seconds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Walked known = walk(data, size, true);
    const Walked read_through = walk(data, size, false);
    if (known.seconds != read_through.seconds || known.end != read_through.end)
        std::abort();
    if (!known.repeats) {
        const double decoded = decoded_seconds(data, size);
        if (decoded >= 0 && std::abs(decoded - known.seconds) > 1e-9 * (1 + decoded))
            std::abort();
    }

    CmfHeader header;
    if (cmf_check(data, size, header).empty()) {
        const CmfMusicInfo music = cmf_describe(data, size, header);
        for (const CmfLabel& label : music.labels)
            if (label.present && (label.offset < cmf_header_size || label.offset + label.text.size() > size))
                std::abort();
        const double seconds = pc::card::seq_duration(
            std::vector<std::uint8_t>(data + header.music_offset, data + size), header.ticks_per_second, 0);
        if (std::abs(seconds - static_cast<double>(music.ticks) / header.ticks_per_second) > 1e-9 * (1 + seconds))
            std::abort();
    }
    return 0;
}
