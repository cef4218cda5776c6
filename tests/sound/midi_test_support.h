// Standard MIDI files put together in the tests: a header chunk and track chunks of raw bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cmf_test_support.h"

namespace sound_test {

inline Bytes be32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v)};
}

inline Bytes midi_header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division)
{
    return joined({{'M', 'T', 'h', 'd'}, be32(6),
                   {static_cast<std::uint8_t>(format >> 8), static_cast<std::uint8_t>(format),
                    static_cast<std::uint8_t>(tracks >> 8), static_cast<std::uint8_t>(tracks),
                    static_cast<std::uint8_t>(division >> 8), static_cast<std::uint8_t>(division)}});
}

// A track chunk of `events` (delta times and events as they stand, end-of-track included or not).
inline Bytes midi_track(const Bytes& events)
{
    return joined({{'M', 'T', 'r', 'k'}, be32(static_cast<std::uint32_t>(events.size())), events});
}

// A whole file: format 0 for one track, else format 1.
inline Bytes midi_file(std::uint16_t division, std::initializer_list<Bytes> tracks)
{
    Bytes file = midi_header(tracks.size() == 1 ? 0 : 1, static_cast<std::uint16_t>(tracks.size()), division);
    for (const Bytes& t : tracks)
        file = joined({file, midi_track(t)});
    return file;
}

inline Bytes end_of_track(std::uint32_t delta = 0) { return meta(delta, 0x2F, {}); }

// An AdLib bank (.bnk) of named instruments: a header, the name list (an entry of flag 0 is not
// in use) and 30-byte records of each operator's settings a byte apiece.
struct AdlibEntry {
    const char* name;
    bool used;
    std::uint8_t mode, voice; // 1 and 6 to 10 for a percussive instrument of that drum
    Bytes modulator, carrier; // 13 bytes each
};

inline Bytes adlib_bank(const std::vector<AdlibEntry>& entries)
{
    const auto n = static_cast<std::uint16_t>(entries.size());
    const std::uint32_t names = 28, data = names + 12u * n;
    const auto le = [](std::uint32_t v, int bytes) {
        Bytes b;
        for (int i = 0; i < bytes; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return b;
    };
    std::uint16_t used = 0;
    for (const AdlibEntry& e : entries)
        used = static_cast<std::uint16_t>(used + (e.used ? 1 : 0));
    Bytes bank = joined({{1, 0, 'A', 'D', 'L', 'I', 'B', '-'}, le(used, 2), le(n, 2), le(names, 4), le(data, 4), Bytes(8, 0)});
    for (std::uint16_t i = 0; i < n; ++i) {
        Bytes name(9, 0);
        for (std::size_t c = 0; entries[i].name[c] && c < 8; ++c)
            name[c] = static_cast<std::uint8_t>(entries[i].name[c]);
        bank = joined({bank, le(i, 2), {static_cast<std::uint8_t>(entries[i].used ? 1 : 0)}, name});
    }
    for (const AdlibEntry& e : entries)
        bank = joined({bank, {e.mode, e.voice}, e.modulator, e.carrier, {0, 0}});
    return bank;
}

// Six instruments: a piano, and one percussive instrument for each drum of rhythm mode, the bass
// drum after an entry not in use.
inline Bytes drum_kit_bank()
{
    // ksl, multiple, feedback, attack, sustain, eg, decay, release, level, am, vibrato, ksr, fm
    const Bytes piano_mod = {1, 4, 7, 15, 0, 1, 2, 11, 15, 0, 0, 0, 1}, piano_car = {0, 1, 4, 5, 0, 1, 2, 11, 0, 0, 0, 1, 1};
    const Bytes drum = {0, 1, 0, 15, 5, 0, 6, 6, 0, 0, 0, 0, 0};
    return adlib_bank({{"PIANO", true, 0, 0, piano_mod, piano_car},
                       {"OLD", false, 0, 0, drum, drum},
                       {"BDRUM", true, 1, 6, drum, drum},
                       {"SNARE", true, 1, 7, drum, drum},
                       {"TOM", true, 1, 8, drum, drum},
                       {"CYMBAL", true, 1, 9, drum, drum},
                       {"HIHAT", true, 1, 10, drum, drum}});
}

} // namespace sound_test
