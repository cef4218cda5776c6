// Standard MIDI files (format 0 and 1, ticks per quarter note): read from bytes that come from
// outside, checked all the way; written from tracks of events; and the song's clock, which turns
// ticks into seconds through its set-tempo events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sound {

struct MidiEvent {
    std::uint64_t tick = 0;  // from the start of the song
    std::uint8_t status = 0; // 0x80..0xEF a channel event; 0xF0 or 0xF7 system exclusive; 0xFF meta
    std::uint8_t data1 = 0;  // a channel event's first data byte; a meta event's type
    std::uint8_t data2 = 0;  // a channel event's second data byte (0 where it has one only)
    // System exclusive and meta events: their data, in MidiSong::bytes.
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct MidiTrack {
    std::vector<MidiEvent> events; // in order of their ticks; end-of-track is not among them
    std::uint64_t end = 0;         // the tick of its end
};

struct MidiSong {
    std::uint16_t format = 0;
    std::uint16_t division = 0; // ticks per quarter note
    std::vector<MidiTrack> tracks;
    std::vector<std::uint8_t> bytes; // the data of system exclusive and meta events
};

constexpr std::uint8_t midi_meta_text = 0x01;
constexpr std::uint8_t midi_meta_name = 0x03; // sequence or track name
constexpr std::uint8_t midi_meta_marker = 0x06;
constexpr std::uint8_t midi_meta_tempo = 0x51;
constexpr std::uint32_t midi_default_tempo = 500000; // microseconds per quarter note until a set-tempo
constexpr std::uint32_t midi_largest_tempo = 0xFFFFFF;
constexpr std::uint16_t midi_largest_division = 0x7FFF;

// Reads a whole file in memory. Returns "" and fills `song`, or says in a few words what is wrong:
// not a MIDI file, a format or time division this reader does not take (format 2, SMPTE frames,
// 0 ticks), a track cut off or running past its chunk, running status with nothing to run on,
// a length of more than four bytes, an event of a kind a file cannot hold.
std::string midi_read(const std::uint8_t* data, std::size_t size, MidiSong& song);

// The file of `song`: its format and division, each track ending in end-of-track at its end (or
// at its last event, when that is later). Data bytes are written as they stand, so they must be
// below 0x80.
std::vector<std::uint8_t> midi_write(const MidiSong& song);

// A meta event of `type` with `text` as its data, at `tick`, added to the end of `track`.
void midi_add_meta(MidiSong& song, MidiTrack& track, std::uint64_t tick, std::uint8_t type, const std::string& text);
// A set-tempo event: microseconds per quarter note (1 to 0xFFFFFF).
void midi_add_tempo(MidiSong& song, MidiTrack& track, std::uint64_t tick, std::uint32_t microseconds_per_quarter);
// The data of a system exclusive or meta event as text.
std::string midi_text(const MidiSong& song, const MidiEvent& event);

// The song's clock: its set-tempo events, from every track, in order of their ticks.
struct MidiTempo {
    std::uint64_t tick = 0;
    std::uint32_t microseconds_per_quarter = midi_default_tempo;
    double seconds = 0; // the time of `tick`
};
struct MidiClock {
    std::uint16_t division = 96;
    std::vector<MidiTempo> tempos; // the first at tick 0
};
MidiClock midi_clock(const MidiSong& song);
// The time of a tick in seconds.
double midi_seconds(const MidiClock& clock, std::uint64_t tick);

} // namespace sound
