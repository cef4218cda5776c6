/*
 * Fills a CmfHeader from the first bytes of a music file and refuses the file when its blocks do
 * not fit the data. cmf_check has to run first: cmf_label reads up to the block offsets it has
 * tested. A bad block offset fails the whole file, while a bad text offset is only turned into 0.
 */
#include "sound/cmf_file.h"

#include <algorithm>
#include <cstring>

namespace sound {

namespace {

std::uint16_t word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::size_t instrument_end(const CmfHeader& header)
{
    // Summed as size_t, because a large count times 16 does not fit in the header's 16-bit fields.
    return header.instrument_offset + std::size_t{header.instrument_count} * cmf_instrument_size;
}

bool in_instruments(const CmfHeader& header, std::size_t offset)
{
    return header.instrument_offset != 0 && offset >= header.instrument_offset && offset < instrument_end(header);
}

// A label's offset, or 0 when it does not point at bytes of its own.
std::uint16_t label_offset(const CmfHeader& header, std::uint16_t offset, std::size_t size)
{
    if (offset < cmf_header_size_of(header.version) || offset >= size || offset >= header.music_offset ||
        in_instruments(header, offset))
        return 0;
    return offset;
}

} // namespace

std::string cmf_check(const std::uint8_t* data, std::size_t size, CmfHeader& header)
{
    if (size < 6 || std::memcmp(data, "CTMF", 4) != 0)
        return "not a Creative Music File";
    header.version = word(data + 4);
    const std::size_t header_size = cmf_header_size_of(header.version);
    if (size < header_size)
        return "not a Creative Music File";
    header.instrument_offset = word(data + 6);
    header.music_offset = word(data + 8);
    header.ticks_per_quarter = word(data + 10);
    header.ticks_per_second = word(data + 12);
    // Version 1.0 keeps the count in one byte, and its header may end there: the tempo word is its
    // own only where nothing else begins in it.
    header.instrument_count = header.version <= 0x0100 ? data[36] : word(data + 36);
    if (header.version <= 0x0100) {
        // Finds the lowest non-zero offset. Instruments at 37 give first = 37, so bytes 38 and 39
        // are theirs and the tempo becomes 0; if nothing begins before 40 and the file has 40
        // bytes, those two are the tempo word.
        std::size_t first = header.music_offset;
        for (const std::size_t at : {6, 14, 16, 18})
            if (word(data + at) != 0)
                first = std::min<std::size_t>(first, word(data + at));
        header.has_tempo = first >= cmf_header_size && size >= cmf_header_size;
    }
    header.tempo = header.has_tempo ? word(data + 38) : 0;
    if (header.ticks_per_second == 0)
        return "music file with 0 ticks per second";
    if (header.music_offset < header_size || header.music_offset >= size)
        return "music block outside the file";
    // The block may end exactly at the end of the file, but the music block above must have at
    // least one byte inside it.
    if (header.instrument_offset != 0 && (header.instrument_offset < header_size || instrument_end(header) > size))
        return "instrument block outside the file";
    // label_offset compares against the music offset and the instrument block, so the labels come
    // after both are filled in and checked.
    header.title_offset = label_offset(header, word(data + 14), size);
    header.composer_offset = label_offset(header, word(data + 16), size);
    header.remarks_offset = label_offset(header, word(data + 18), size);
    return "";
}

std::string cmf_label(const std::uint8_t* data, std::size_t size, const CmfHeader& header, std::uint16_t offset)
{
    if (label_offset(header, offset, size) == 0)
        return "";
    // An accepted label lies before the music block, so that block bounds the search even when no
    // zero byte follows. Instruments that begin after the text end it sooner.
    std::size_t end = header.music_offset;
    if (header.instrument_offset > offset)
        end = std::min<std::size_t>(end, header.instrument_offset);
    const auto* text = data + offset;
    const auto* stop = std::find(text, data + end, 0);
    return std::string(text, stop);
}

std::uint16_t cmf_tempo_base(const CmfHeader& header)
{
    // A header with 0 ticks per quarter also gives 0 here, whatever its version.
    return header.version == 0x0100 || header.version == 0x0101 ? 0 : header.ticks_per_quarter;
}

} // namespace sound
