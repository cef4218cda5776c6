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
    // The texts' offsets, 0 when absent. They are only labels: one that points outside the file,
    // into the header or into the instrument or music block is taken as absent.
    std::uint16_t title_offset = 0;
    std::uint16_t composer_offset = 0;
    std::uint16_t remarks_offset = 0;
    std::uint16_t instrument_count = 0;
    std::uint16_t tempo = 0;
    bool has_tempo = true; // a 1.0 file has the tempo word only where no block or text begins before 40
};

constexpr std::size_t cmf_header_size = 40;
// The header of version 1.0 ends with its one-byte instrument count: 37 bytes. Blocks may start
// right after it.
inline std::size_t cmf_header_size_of(std::uint16_t version) { return version <= 0x0100 ? 0x25 : cmf_header_size; }
constexpr std::size_t cmf_instrument_size = 16;
// The longest music file the workbench loads: what a 16-bit count of 16-byte paragraphs holds.
constexpr std::size_t cmf_largest_file = 0xFFFF * 16;

// Reads the header of a whole file in memory. Returns "" when the file can be played, else what
// is wrong with it: no "CTMF" signature, 0 ticks per second, or a music block or instrument
// block that lies outside the file.
std::string cmf_check(const std::uint8_t* data, std::size_t size, CmfHeader& header);

// The text of a label whose offset the checked header gives: up to its zero byte, the next block
// or the end of the file. "" when the label is absent.
std::string cmf_label(const std::uint8_t* data, std::size_t size, const CmfHeader& header, std::uint16_t offset);

// The ticks per quarter note by which the music's set-tempo events set the length of a tick, or
// 0 when the header's ticks per second hold throughout. Files of version 1.0 and 1.1 keep them
// whatever events they carry, as the card's own driver played them; other versions (the 0xFFFF
// variant's music block is a standard MIDI track) follow their tempo.
std::uint16_t cmf_tempo_base(const CmfHeader& header);

} // namespace sound
