// Instruments for the FM chip from the files that hold them: the instrument block of a music
// file, an instrument bank (.ibk: "IBK" and 0x1A, 128 instruments of 16 bytes, then 128 names of
// 9 bytes) or a single instrument (.sbi: "SBI" and 0x1A, a name of 32 bytes, the instrument).
// An instrument is 16 bytes laid out as in the music file's instrument block in all three.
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
};

constexpr std::size_t ibk_size = 4 + 128 * 16 + 128 * 9;
constexpr std::size_t sbi_size = 4 + 32 + 16;

// Reads a bank from a whole file in memory. Returns "" and fills `bank`, or what is wrong.
std::string fm_bank_read(const std::uint8_t* data, std::size_t size, FmBank& bank);

} // namespace sound
