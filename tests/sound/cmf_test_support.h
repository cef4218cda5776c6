// Music files put together in the tests: a header, instruments and a music block; meta events;
// and a song of the 0xFFFF variant whose set-tempo events give its length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace sound_test {

using Bytes = std::vector<std::uint8_t>;

struct CmfLayout {
    std::uint16_t version = 0x0101;
    std::uint16_t ticks_per_quarter = 48;
    std::uint16_t ticks_per_second = 96;
    std::uint16_t instruments = 0; // patches after the texts; none: no instrument block
    Bytes texts;                   // bytes between the header and the instruments
};

// The header, the texts, the instruments (a plain organ-like patch each) and the music block.
inline Bytes cmf_file(const Bytes& music, const CmfLayout& layout = {})
{
    Bytes file(40, 0);
    const char sig[] = "CTMF";
    std::copy(sig, sig + 4, file.begin());
    auto put = [&](std::size_t at, unsigned value) {
        file[at] = static_cast<std::uint8_t>(value);
        file[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    const auto instrument_offset = static_cast<unsigned>(40 + layout.texts.size());
    const unsigned music_offset = instrument_offset + 16u * layout.instruments;
    put(4, layout.version);
    put(6, layout.instruments ? instrument_offset : 0);
    put(8, music_offset);
    put(10, layout.ticks_per_quarter);
    put(12, layout.ticks_per_second);
    put(36, layout.instruments);
    file.insert(file.end(), layout.texts.begin(), layout.texts.end());
    for (unsigned i = 0; i < layout.instruments; ++i)
        file.insert(file.end(), {0x21, 0x21, 0x1A, 0x00, 0xF2, 0xF2, 0x44, 0x44, 0, 0, 0x06, 0, 0, 0, 0, 0});
    file.insert(file.end(), music.begin(), music.end());
    return file;
}

// A MIDI variable-length quantity.
inline Bytes vlq(std::uint32_t value)
{
    Bytes b{static_cast<std::uint8_t>(value & 0x7F)};
    while (value >>= 7)
        b.insert(b.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
    return b;
}

// A delta time and a meta event: FF, type, length, data.
inline Bytes meta(std::uint32_t delta, std::uint8_t type, const Bytes& data)
{
    Bytes b = vlq(delta);
    b.insert(b.end(), {0xFF, type});
    const Bytes length = vlq(static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), length.begin(), length.end());
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline Bytes set_tempo(std::uint32_t delta, std::uint32_t microseconds_per_quarter)
{
    return meta(delta, 0x51, {static_cast<std::uint8_t>(microseconds_per_quarter >> 16),
                              static_cast<std::uint8_t>(microseconds_per_quarter >> 8),
                              static_cast<std::uint8_t>(microseconds_per_quarter)});
}

inline Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A song as the 0xFFFF variant writes it: 384 ticks a quarter note, a track name and a time
// signature first, then three notes one after the other, each under a tempo of its own set at
// the tick where the note starts.
struct TempoSong {
    struct Part {
        std::uint32_t tempo; // microseconds per quarter note
        std::uint32_t ticks;
    };
    static constexpr std::uint16_t ticks_per_quarter = 384;
    static constexpr std::uint16_t header_ticks_per_second = 96;
    std::vector<Part> parts = {{419580, 915}, {250000, 768}, {1000000, 192}}; // 915.2, 1536, 384 ticks a second

    Bytes music() const
    {
        Bytes m = joined({meta(0, 0x03, {'T', 'e', 'm', 'p', 'i'}), meta(0, 0x58, {4, 2, 24, 8}), {0x00, 0xC0, 0}});
        std::uint8_t note = 60;
        for (const Part& p : parts) {
            m = joined({m, set_tempo(0, p.tempo), {0x00, 0x90, note, 100}, vlq(p.ticks), {0x80, note, 0}});
            note = static_cast<std::uint8_t>(note + 4);
        }
        return joined({m, meta(0, 0x2F, {})});
    }
    Bytes file(std::uint16_t version = 0xFFFF) const
    {
        return cmf_file(music(), {version, ticks_per_quarter, header_ticks_per_second, 128, {}});
    }
    // Its length as its tempo events give it, and as the header's ticks per second alone give it.
    double seconds_by_tempo() const
    {
        double s = 0;
        for (const Part& p : parts)
            s += p.ticks * (p.tempo / 1e6) / ticks_per_quarter;
        return s;
    }
    double seconds_by_header() const
    {
        double ticks = 0;
        for (const Part& p : parts)
            ticks += p.ticks;
        return ticks / header_ticks_per_second;
    }
};

} // namespace sound_test
