// Standard MIDI files put together in the tests: a header chunk and track chunks of raw bytes.
#pragma once

#include <cstdint>
#include <initializer_list>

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

} // namespace sound_test
