/*
 * Tells three kinds of file apart by their first four bytes and copies their 16-byte instruments
 * into an FmBank. The bank is emptied first and its kind set as soon as a signature matches, so a
 * failed read still says what the file claimed to be. Each branch checks the size it needs before
 * it copies an instrument.
 */
#include "sound/fm_bank.h"

#include <algorithm>
#include <cstring>

#include "sound/cmf_file.h"

namespace sound {

namespace {

FmInstrument instrument_at(const std::uint8_t* p)
{
    FmInstrument instrument;
    std::copy_n(p, instrument.size(), instrument.begin());
    return instrument;
}

constexpr std::uint8_t first_drum_mark = 6; // byte 11: 6 bass drum, 7 snare, 8 tom-tom, 9 cymbal, 10 hi-hat

} // namespace

std::string fm_bank_read(const std::uint8_t* data, std::size_t size, FmBank& bank)
{
    bank = FmBank{};
    if (size >= 4 && std::memcmp(data, "CTMF", 4) == 0) {
        bank.kind = "music file";
        CmfHeader header;
        if (std::string problem = cmf_check(data, size, header); !problem.empty())
            return problem;
        if (header.instrument_offset == 0 || header.instrument_count == 0)
            return "a music file without instruments";
        // cmf_check has already found the whole instrument block to lie inside the file, so the
        // loop needs no bounds test.
        for (std::size_t i = 0; i < header.instrument_count; ++i)
            bank.instruments.push_back(instrument_at(data + header.instrument_offset + i * cmf_instrument_size));
        return "";
    }
    if (size >= 4 && std::memcmp(data, "IBK\x1A", 4) == 0) {
        bank.kind = "instrument bank";
        if (size < ibk_size)
            return "an instrument bank cut off (" + std::to_string(size) + " of its " + std::to_string(ibk_size) + " bytes)";
        for (int i = 0; i < 128; ++i) {
            bank.instruments.push_back(instrument_at(data + 4 + i * 16));
            // A mark of 8 gives 2, the tom-tom's slot. Marks outside 6 to 10 give a number outside
            // 0 to 4 and fill no slot.
            const int drum = bank.instruments.back()[11] - first_drum_mark;
            // The slot must still be -1, which keeps the first instrument when several carry the
            // same mark.
            if (drum >= 0 && drum < 5 && bank.drums[static_cast<std::size_t>(drum)] < 0)
                bank.drums[static_cast<std::size_t>(drum)] = i;
        }
        return "";
    }
    if (size >= 4 && std::memcmp(data, "SBI\x1A", 4) == 0) {
        bank.kind = "instrument";
        if (size < sbi_size)
            return "an instrument file cut off (" + std::to_string(size) + " of its " + std::to_string(sbi_size) + " bytes)";
        // The instrument follows the 4-byte signature and the 32-byte name.
        bank.instruments.push_back(instrument_at(data + 36));
        return "";
    }
    return "not a music file, instrument bank (.ibk) or instrument (.sbi)";
}

} // namespace sound
