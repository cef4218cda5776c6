#include "sound/cmf_file.h"

#include <cstring>

namespace sound {

namespace {
std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
} // namespace

std::string cmf_check(const std::uint8_t* data, std::size_t size, CmfHeader& header)
{
    if (size < cmf_header_size || std::memcmp(data, "CTMF", 4) != 0)
        return "not a Creative Music File";
    header.version = word(data + 4);
    header.instrument_offset = word(data + 6);
    header.music_offset = word(data + 8);
    header.ticks_per_quarter = word(data + 10);
    header.ticks_per_second = word(data + 12);
    // Version 1.0 keeps the count in one byte.
    header.instrument_count = header.version <= 0x0100 ? data[36] : word(data + 36);
    header.tempo = word(data + 38);
    if (header.ticks_per_second == 0)
        return "music file with 0 ticks per second";
    if (header.music_offset < cmf_header_size || header.music_offset >= size)
        return "music block outside the file";
    if (header.instrument_offset != 0 &&
        (header.instrument_offset < cmf_header_size ||
         header.instrument_offset + std::size_t{header.instrument_count} * cmf_instrument_size > size))
        return "instrument block outside the file";
    for (const std::size_t text : {14u, 16u, 18u}) {
        const std::uint16_t offset = word(data + text);
        if (offset != 0 && (offset < cmf_header_size || offset >= size))
            return "text outside the file";
    }
    return "";
}

} // namespace sound
