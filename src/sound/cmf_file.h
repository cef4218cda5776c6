// The header of a Creative Music File, and the checks that keep a player inside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sound {

struct CmfHeader {
    std::uint16_t version = 0;
    std::uint16_t instrument_offset = 0; // 0: no instrument block
    std::uint16_t music_offset = 0;
    std::uint16_t ticks_per_quarter = 0;
    std::uint16_t ticks_per_second = 0;
    std::uint16_t instrument_count = 0;
    std::uint16_t tempo = 0;
};

constexpr std::size_t cmf_header_size = 40;
constexpr std::size_t cmf_instrument_size = 16;

// Reads the header of a whole file in memory. Returns "" when the file can be played, else what
// is wrong with it: no "CTMF" signature, 0 ticks per second, or an offset or count that points
// outside the file.
std::string cmf_check(const std::uint8_t* data, std::size_t size, CmfHeader& header);

} // namespace sound
