#include "sound/midi_track.h"

namespace sound {

namespace {

// The next byte; false (and the track ended) at the end of the data.
bool next(MidiTrackReader& t, std::uint8_t& byte)
{
    if (t.position >= t.size) {
        t.ended = true;
        return false;
    }
    byte = t.data[t.position++];
    return true;
}

// A variable-length number: at most four bytes of seven bits, high bits first.
bool read_length(MidiTrackReader& t, std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t b = 0;
        if (!next(t, b))
            return false;
        value = (value << 7) | (b & 0x7Fu);
        if (!(b & 0x80))
            break;
    }
    return true;
}

// The bytes of a system exclusive or meta event; one that reaches the end of the data ends the
// track, as the sequencer has it.
bool payload(MidiTrackReader& t, MidiTrackEvent& e)
{
    std::uint32_t size = 0;
    if (!read_length(t, size))
        return false;
    if (size >= t.size - t.position) {
        t.position = t.size;
        t.ended = true;
        return false;
    }
    e.payload = t.data + t.position;
    e.payload_size = size;
    t.position += size;
    return true;
}

bool next_event(MidiTrackReader& t, MidiTrackEvent& e)
{
    const std::uint64_t before = t.tick;
    while (!t.ended) {
        std::uint32_t delta = 0;
        if (!read_length(t, delta))
            return false; // a delta time cut short counts for nothing
        t.tick += delta;
        std::uint8_t status = 0;
        if (!next(t, status))
            return false;
        e = MidiTrackEvent{};
        e.tick = t.tick;
        e.delta = t.tick - before;
        if (status < 0x80) {
            if (t.running_status == 0) {
                t.whole = t.position;
                continue; // a stray data byte: its time passes, nothing happens
            }
            e.data[0] = status;
            status = t.running_status;
        } else {
            // System and meta events cancel the running status.
            t.running_status = status < 0xF0 ? status : 0;
            if (status < 0xF0 && !next(t, e.data[0]))
                return false;
        }
        e.status = status;
        if (status < 0xF0) {
            if (midi_data_bytes(status) == 2 && !next(t, e.data[1]))
                return false;
            return true;
        }
        switch (status) {
        case 0xF0:
        case 0xF7: return payload(t, e);
        case 0xFF:
            if (!next(t, e.meta))
                return false;
            if (e.meta == 0x2F) {
                t.ended = true;
                t.end_of_track = true;
                t.whole = t.position;
                return false;
            }
            return payload(t, e);
        case 0xF1:
        case 0xF3: return next(t, e.data[0]);
        case 0xF2: return next(t, e.data[0]) && next(t, e.data[1]);
        default: return true;
        }
    }
    return false;
}

} // namespace

MidiTrackReader midi_track(const std::uint8_t* data, std::size_t size)
{
    MidiTrackReader track;
    track.data = data;
    track.size = size;
    return track;
}

int midi_data_bytes(std::uint8_t status)
{
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

bool midi_next_event(MidiTrackReader& t, MidiTrackEvent& e)
{
    if (!next_event(t, e))
        return false;
    t.whole = t.position;
    return true;
}

} // namespace sound
