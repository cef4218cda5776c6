/*
 * Reads FM instruments out of several file formats into one FmBank, recognising the format by its
 * signature and not by a file name. fm_bank_read clears the bank, then picks a reader; each reader
 * checks sizes before it touches the records and converts them to the same register-like byte
 * order. An empty string means success, other strings say what is wrong. After a failure the bank
 * may hold its kind and some instruments, so the result has to be looked at first.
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
    // Copies as many bytes as an FmInstrument holds, with no bounds check: the caller must have
    // made sure that they lie inside the file.
    std::copy_n(p, instrument.size(), instrument.begin());
    return instrument;
}

constexpr std::uint8_t first_drum_mark = 6; // byte 11: 6 bass drum, 7 snare, 8 tom-tom, 9 cymbal, 10 hi-hat

std::uint32_t le(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    // Goes from the last byte to the first, so the bytes 34 12 (hex) give 0x1234. With more than 4
    // bytes the high ones would be shifted out.
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

// The first instrument marked for each drum.
void find_drums(FmBank& bank)
{
    for (std::size_t i = 0; i < bank.instruments.size(); ++i) {
        const int drum = bank.instruments[i][11] - first_drum_mark;
        // Mark 8 gives drum 2; an unmarked instrument with 0 gives -6 and is passed over. A
        // negative entry is still free, so later instruments with the same mark do not replace the
        // first.
        if (drum >= 0 && drum < 5 && bank.drums[static_cast<std::size_t>(drum)] < 0)
            bank.drums[static_cast<std::size_t>(drum)] = static_cast<int>(i);
    }
}

// One operator of an AdLib bank: key scaling, multiple, feedback, attack, sustain level, sustain
// (EG), decay, release, output level, tremolo (AM), vibrato, envelope scaling (KSR), frequency
// modulation (1) or additive (0).
struct AdlibOperator {
    std::uint8_t ksl, multiple, feedback, attack, sustain, eg, decay, release, level, am, vibrato, ksr, fm;
};

AdlibOperator adlib_operator(const std::uint8_t* p)
{
    return {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12]};
}

FmInstrument adlib_instrument(const std::uint8_t* record)
{
    // A record is 30 bytes: type, drum mark, two operators of 13 bytes each (from 2 and from 15)
    // and one waveform byte for each operator.
    const AdlibOperator m = adlib_operator(record + 2), c = adlib_operator(record + 15);
    const auto character = [](const AdlibOperator& o) {
        return static_cast<std::uint8_t>((o.am & 1) << 7 | (o.vibrato & 1) << 6 | (o.eg & 1) << 5 | (o.ksr & 1) << 4 |
                                         (o.multiple & 0x0F));
    };
    const auto level = [](const AdlibOperator& o) { return static_cast<std::uint8_t>((o.ksl & 3) << 6 | (o.level & 0x3F)); };
    const auto attack = [](const AdlibOperator& o) { return static_cast<std::uint8_t>((o.attack & 0x0F) << 4 | (o.decay & 0x0F)); };
    const auto sustain = [](const AdlibOperator& o) {
        return static_cast<std::uint8_t>((o.sustain & 0x0F) << 4 | (o.release & 0x0F));
    };
    FmInstrument i{};
    i[0] = character(m), i[1] = character(c);
    i[2] = level(m), i[3] = level(c);
    i[4] = attack(m), i[5] = attack(c);
    i[6] = sustain(m), i[7] = sustain(c);
    i[8] = record[28] & 3, i[9] = record[29] & 3;
    // Feedback and connection come from the first operator alone. The bank's flag is the reverse
    // of the register's bit 0: feedback 3 with fm 1 gives 6, with fm 0 it gives 7.
    i[10] = static_cast<std::uint8_t>((m.feedback & 7) << 1 | (m.fm ? 0 : 1));
    // Byte 11 stays 0 for melodic records and for marks outside 6 to 10, so find_drums ignores
    // them.
    if (record[0] == 1 && record[1] >= first_drum_mark && record[1] < first_drum_mark + 5) // percussive
        i[11] = record[1];
    return i;
}

std::string read_adlib_bank(const std::uint8_t* data, std::size_t size, FmBank& bank)
{
    bank.kind = "AdLib bank";
    if (size < 28)
        return "an AdLib bank cut off in its header";
    const std::uint32_t entries = le(data + 10, 2), names = le(data + 12, 4), records = le(data + 16, 4);
    // Testing names first keeps size - names from wrapping. In a file of 100 bytes with the list
    // at 28, 72 / 12 allows 6 entries.
    if (names > size || entries > (size - names) / 12)
        return "an AdLib bank whose name list runs past its end";
    for (std::uint32_t e = 0; e < entries; ++e) {
        const std::uint8_t* entry = data + names + 12 * e;
        if (entry[2] == 0)
            continue; // not in use
        const std::uint32_t index = le(entry, 2);
        // Only entries in use are held to this. With records from 400 in a file of 1000 bytes
        // there is room for 20, so index 19 passes and 20 fails.
        if (records > size || index >= (size - records) / 30)
            return "an AdLib bank whose instrument " + std::to_string(e + 1) + " lies past its end";
        // Instruments are numbered by their place among the used names, not by record index; two
        // names for one record give two instruments.
        bank.instruments.push_back(adlib_instrument(data + records + 30 * index));
    }
    if (bank.instruments.empty())
        return "an AdLib bank without instruments";
    find_drums(bank);
    return "";
}

FmInstrument genmidi_instrument(const std::uint8_t* voice)
{
    FmInstrument i{};
    i[0] = voice[0], i[1] = voice[7];
    // The register byte is put together from two fields: key scaling in the top two bits and
    // output level in the low six. 0x40 and 0x12 give 0x52.
    i[2] = static_cast<std::uint8_t>((voice[4] & 0xC0) | (voice[5] & 0x3F));
    i[3] = static_cast<std::uint8_t>((voice[11] & 0xC0) | (voice[12] & 0x3F));
    i[4] = voice[1], i[5] = voice[8];
    i[6] = voice[2], i[7] = voice[9];
    i[8] = voice[3], i[9] = voice[10];
    // This byte serves both operators; the second operator's own fields begin after it, at 7.
    i[10] = voice[6];
    return i;
}

std::string read_genmidi(const std::uint8_t* data, std::size_t size, FmBank& bank, const char* kind)
{
    bank.kind = kind;
    // The loop below reads within the first 8 + 36 * 175 = 6308 bytes, so genmidi_size must not be
    // less than that. The signature is left to the callers.
    if (size < genmidi_size)
        return "a GENMIDI lump cut off (" + std::to_string(size) + " of its " + std::to_string(genmidi_size) + " bytes)";
    constexpr int first_percussion = 35;
    for (int k = 0; k < 175; ++k) {
        const std::uint8_t* record = data + 8 + 36 * k;
        bank.instruments.push_back(genmidi_instrument(record + 4));
        // The 16-bit offset is signed: 0xFFF4 becomes -12. Only the first voice of a record is
        // read; the 16 bytes after it are skipped.
        bank.note_offsets.push_back(static_cast<std::int16_t>(le(record + 4 + 14, 2)));
        if (k >= 128) {
            const bool fixed = le(record, 2) & 1;
            // Record 128 is percussion note 35 and record 174 is note 81. Without the fixed-note
            // flag the sound is played at note 60.
            bank.percussion[static_cast<std::size_t>(first_percussion + k - 128)] = {k, fixed ? record[3] : 60};
        }
    }
    bank.has_percussion = true;
    return "";
}

// A Doom .wad file: its GENMIDI lump.
std::string read_wad(const std::uint8_t* data, std::size_t size, FmBank& bank)
{
    if (size < 12)
        return "a .wad file cut off in its header";
    const std::uint32_t lumps = le(data + 4, 4), directory = le(data + 8, 4);
    if (directory > size || lumps > (size - directory) / 16)
        return "a .wad file whose directory runs past its end";
    for (std::uint32_t l = 0; l < lumps; ++l) {
        const std::uint8_t* entry = data + directory + 16 * l;
        // All 8 bytes of the name field are compared, the closing zero included, so a longer name
        // that begins the same does not match.
        if (std::memcmp(entry + 8, "GENMIDI\0", 8) != 0)
            continue;
        const std::uint32_t at = le(entry, 4), length = le(entry + 4, 4);
        // Compared by subtraction, since at + length could wrap in 32 bits. The first lump of this
        // name decides: if it is bad, the search does not go on to a later one.
        if (at > size || length > size - at)
            return "a .wad file whose GENMIDI lump runs past its end";
        if (length < 8 || std::memcmp(data + at, "#OPL_II#", 8) != 0)
            return "a .wad file whose GENMIDI lump is not one";
        return read_genmidi(data + at, length, bank, "GENMIDI lump of a .wad file");
    }
    return "a .wad file without a GENMIDI lump";
}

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
        // cmf_check has shown that the whole instrument block lies inside the file, so the loop
        // needs no check of its own.
        for (std::size_t i = 0; i < header.instrument_count; ++i)
            bank.instruments.push_back(instrument_at(data + header.instrument_offset + i * cmf_instrument_size));
        return "";
    }
    if (size >= 4 && std::memcmp(data, "IBK\x1A", 4) == 0) {
        bank.kind = "instrument bank";
        if (size < ibk_size)
            return "an instrument bank cut off (" + std::to_string(size) + " of its " + std::to_string(ibk_size) + " bytes)";
        for (int i = 0; i < 128; ++i)
            bank.instruments.push_back(instrument_at(data + 4 + i * 16));
        find_drums(bank);
        return "";
    }
    if (size >= 4 && std::memcmp(data, "SBI\x1A", 4) == 0) {
        bank.kind = "instrument";
        if (size < sbi_size)
            return "an instrument file cut off (" + std::to_string(size) + " of its " + std::to_string(sbi_size) + " bytes)";
        bank.instruments.push_back(instrument_at(data + 36));
        return "";
    }
    // This signature starts at the third byte, so the test needs 8 bytes of data.
    if (size >= 8 && std::memcmp(data + 2, "ADLIB-", 6) == 0)
        return read_adlib_bank(data, size, bank);
    if (size >= 8 && std::memcmp(data, "#OPL_II#", 8) == 0)
        return read_genmidi(data, size, bank, "GENMIDI lump");
    if (size >= 4 && (std::memcmp(data, "IWAD", 4) == 0 || std::memcmp(data, "PWAD", 4) == 0))
        return read_wad(data, size, bank);
    return "not a music file, instrument bank (.ibk, .bnk), instrument (.sbi), GENMIDI lump (.op2) or .wad file";
}

} // namespace sound
