// A MIDI track read event by event: a music file's music block (a track without its chunk
// header) or the data of a standard MIDI file's track. The events and the track's end are the
// ones the music sequencer plays: running status; a data byte with no status to run on is passed
// over; system exclusive and meta events are skipped by their lengths; the track ends at the
// end-of-track meta event, at the end of the data, or at an event the data cuts short.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sound {

struct MidiTrackEvent {
    std::uint64_t delta = 0; // ticks since the event before
    std::uint64_t tick = 0;  // ticks since the track's start
    std::uint8_t status = 0; // 0x80 to 0xEF (channel events, running status filled in), 0xF0 to 0xFF
    std::uint8_t data[2]{};  // a channel or system common event's data bytes
    std::uint8_t meta = 0;   // a meta event's type
    const std::uint8_t* payload = nullptr; // system exclusive and meta events: their bytes
    std::uint32_t payload_size = 0;
};

struct MidiTrackReader {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    std::uint8_t running_status = 0;
    std::uint64_t tick = 0; // the last event's; once ended, the tick the track ends at
    bool ended = false;
    bool end_of_track = false; // ended at the end-of-track event, not at the end of the data
    // Where the last whole event (or stray data byte passed over) ends; once the track has
    // ended at the end-of-track event, just after its type byte.
    std::size_t whole = 0;
};

MidiTrackReader midi_track(const std::uint8_t* data, std::size_t size);
// The next event; false once the track has ended (`tick` is then where it ends).
bool midi_next_event(MidiTrackReader& track, MidiTrackEvent& event);

// The data bytes a channel event of this status has (1 or 2).
int midi_data_bytes(std::uint8_t status);

} // namespace sound
