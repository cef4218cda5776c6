// Instruments for the FM chip from the files that hold them, each made the 16 bytes of a music
// file's instrument block:
// - the instrument block of a music file;
// - an instrument bank (.ibk: "IBK" and 0x1A, 128 instruments of 16 bytes, then 128 names of 9
//   bytes); byte 11 of an instrument marks a drum of rhythm mode (6 to 10);
// - a single instrument (.sbi: "SBI" and 0x1A, a name of 32 bytes, the instrument);
// - an AdLib bank (.bnk: version, "ADLIB-", the counts and the offsets of its name list and its
//   data; 30 bytes an instrument, each operator's settings a byte apiece); its instruments in
//   the order of the name list's entries in use, a percussive one marked for its drum (voice 6
//   to 10) as in an .ibk;
// - a DMX GENMIDI lump ("#OPL_II#", 175 instruments of 36 bytes: the 128 programs of General
//   MIDI, then the percussion notes 35 to 81), as an .op2 file or inside a Doom .wad file; an
//   instrument's first voice, its note offset, and for percussion the fixed note it sounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sound {

using FmInstrument = std::array<std::uint8_t, 16>;

struct FmBank {
    std::string kind; // "music file", "instrument bank" or "instrument"
    std::vector<FmInstrument> instruments;
    // Of an instrument bank: the first instrument marked for each drum of rhythm mode (bass drum,
    // snare, tom-tom, cymbal, hi-hat; byte 11 of an instrument holds 6 to 10 for them), -1 where
    // none is.
    std::array<int, 5> drums{-1, -1, -1, -1, -1};
    // Of a GENMIDI lump: semitones added to the notes each instrument plays, and for each General
    // MIDI percussion note the instrument and the note that sound it (instrument -1: none).
    std::vector<int> note_offsets;
    struct Percussion {
        int instrument = -1;
        int note = 0;
    };
    std::array<Percussion, 128> percussion{};
    bool has_percussion = false;
};

constexpr std::size_t ibk_size = 4 + 128 * 16 + 128 * 9;
constexpr std::size_t sbi_size = 4 + 32 + 16;
constexpr std::size_t genmidi_size = 8 + 175 * 36 + 175 * 32;

// Reads a bank from a whole file in memory. Returns "" and fills `bank`, or what is wrong.
// Everything is checked against the file's size: the counts and offsets come from outside.
std::string fm_bank_read(const std::uint8_t* data, std::size_t size, FmBank& bank);

} // namespace sound
