/*
 * Turns standard MIDI files into a MidiSong and back, and ticks into seconds. midi_read checks the
 * header and each chunk's length before read_track takes the events apart, giving them absolute
 * ticks; midi_write turns those back into delta times. The contents of system exclusive and meta
 * events lie in song.bytes, shared by all tracks, and an event finds its own by offset and size.
 * midi_clock merges the tempo events of all tracks into one sorted list, which midi_seconds
 * searches, also while midi_clock is still building it.
 */
#include "sound/midi_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace sound {

namespace {

std::uint32_t be32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// A variable-length quantity: at most four bytes, as the file format allows. Returns what is
// wrong with it, or nullptr.
const char* read_vlq(const std::uint8_t*& p, const std::uint8_t* end, std::uint32_t& value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p == end)
            return "cut off inside an event";
        const std::uint8_t b = *p++;
        // Each byte adds seven bits, highest first: 0x81 0x48 gives 1, then 1 * 128 + 72 = 200. A
        // clear top bit marks the last byte.
        value = value << 7 | (b & 0x7Fu);
        if (!(b & 0x80))
            return nullptr;
    }
    return "a delta time or length of more than four bytes";
}

// One track chunk's events. Running status carries over system exclusive and meta events, as
// many files in use expect.
std::string read_track(const std::uint8_t* p, const std::uint8_t* end, MidiSong& song, MidiTrack& track)
{
    // Kept in 64 bits because seventeen of the longest delta times already pass 32.
    std::uint64_t tick = 0;
    std::uint8_t running = 0;
    while (p < end) {
        std::uint32_t delta = 0;
        if (const char* problem = read_vlq(p, end, delta))
            return problem;
        tick += delta;
        if (p == end)
            return "cut off after a delta time";
        MidiEvent e;
        e.tick = tick;
        e.status = *p;
        // A byte below 0x80 is the first data byte of an event that reuses the last channel
        // status, so p must stay on it.
        if (e.status & 0x80) {
            ++p;
        } else if (running == 0) {
            return "running status with no event before it";
        } else {
            e.status = running;
        }
        if (e.status < 0xF0) {
            running = e.status;
            // The mask folds 0xC0 to 0xDF onto 0xC0: 0xD3 & 0xE0 is 0xC0, one data byte, while
            // 0xE3 & 0xE0 is 0xE0, two.
            const int count = (e.status & 0xE0) == 0xC0 ? 1 : 2; // program change, channel pressure: one
            if (end - p < count)
                return "cut off inside an event";
            if (p[0] & 0x80 || (count == 2 && p[1] & 0x80))
                return "a data byte of 0x80 or more";
            e.data1 = p[0];
            e.data2 = count == 2 ? p[1] : 0;
            p += count;
        } else if (e.status == 0xF0 || e.status == 0xF7 || e.status == 0xFF) {
            if (e.status == 0xFF) {
                if (p == end)
                    return "cut off inside an event";
                e.data1 = *p++;
            }
            std::uint32_t length = 0;
            if (const char* problem = read_vlq(p, end, length))
                return problem;
            // Compared with the bytes left, not by advancing p, since a large length could carry
            // the pointer outside the data.
            if (length > static_cast<std::size_t>(end - p))
                return "an event runs past the end of its track";
            // The end mark is kept as track.end and not as an event; midi_write puts its own mark
            // there, so storing it would write two.
            if (e.status == 0xFF && e.data1 == 0x2F) { // end of track: what follows is not the song's
                track.end = tick;
                return "";
            }
            // An offset stays valid when the vector grows and moves, which a pointer would not.
            // midi_read's limit on the file size keeps it within 32 bits.
            e.offset = static_cast<std::uint32_t>(song.bytes.size());
            e.size = length;
            song.bytes.insert(song.bytes.end(), p, p + length);
            p += length;
        } else {
            return "an event of a kind a file cannot hold";
        }
        track.events.push_back(e);
    }
    track.end = tick; // no end-of-track: the track ends with its last event
    return "";
}

// Splits the value into groups of seven bits, lowest first, then writes them in reverse with the
// top bit set on all but the last: 200 becomes 0x48, 0x01 and goes out as 0x81 0x48. Four groups
// hold at most 0x0FFFFFFF; put_delta splits longer waits before they get here.
void put_vlq(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    std::uint8_t bytes[4];
    int n = 0;
    do {
        bytes[n++] = static_cast<std::uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 4);
    while (n > 1)
        out.push_back(static_cast<std::uint8_t>(bytes[--n] | 0x80));
    out.push_back(bytes[0]);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

constexpr std::uint32_t largest_delta = 0x0FFFFFFF;

// The delta time to `tick`: a longer wait than four bytes hold goes in empty text events.
void put_delta(std::vector<std::uint8_t>& out, std::uint64_t& now, std::uint64_t tick)
{
    // The tick must not lie before now, as the unsigned difference would wrap. A wait of
    // 0x10000000 is written as 0x0FFFFFFF, an empty text event, and a delta of 1.
    while (tick - now > largest_delta) {
        put_vlq(out, largest_delta);
        out.insert(out.end(), {0xFF, midi_meta_text, 0x00});
        now += largest_delta;
    }
    put_vlq(out, static_cast<std::uint32_t>(tick - now));
    now = tick;
}

} // namespace

std::string midi_read(const std::uint8_t* data, std::size_t size, MidiSong& song)
{
    // The song is emptied first, and a failed read can leave it partly filled, so use it only when
    // the result is "".
    song = MidiSong{};
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0)
        return "not a standard MIDI file";
    if (size > std::numeric_limits<std::uint32_t>::max())
        return "too large for a MIDI file";
    const std::uint32_t header_length = be32(data + 4);
    if (header_length < 6)
        return "a MIDI header too short to hold its fields";
    // The size is at least 14 here, so the subtraction cannot wrap.
    if (header_length > size - 8)
        return "cut off inside its header";
    song.format = be16(data + 8);
    const std::uint16_t track_count = be16(data + 10);
    song.division = be16(data + 12);
    if (song.format == 2)
        return "MIDI format 2 (independent patterns) is not taken; formats 0 and 1 are";
    if (song.format > 2)
        return "unknown MIDI format " + std::to_string(song.format);
    if (song.division & 0x8000)
        return "time in SMPTE frames is not taken; ticks per quarter note are";
    if (song.division == 0)
        return "0 ticks per quarter note";
    if (track_count == 0)
        return "no tracks";
    // The header's stated length decides where the chunks start, so a header longer than the 6
    // bytes read here is stepped over whole.
    const std::uint8_t* p = data + 8 + header_length;
    const std::uint8_t* const end = data + size;
    // Only track chunks add to song.tracks, so chunks of other kinds do not use up the header's
    // count.
    while (song.tracks.size() < track_count) {
        const std::string where = "track " + std::to_string(song.tracks.size() + 1) + ": ";
        if (end - p < 8)
            return "cut off: " + std::to_string(song.tracks.size()) + " of " + std::to_string(track_count) +
                   " tracks";
        const std::uint32_t length = be32(p + 4);
        // At least 8 bytes are known to remain, so the right side is not negative and the cast
        // keeps its value.
        if (length > static_cast<std::size_t>(end - p - 8))
            return where + "cut off (its chunk runs past the end of the file)";
        if (std::memcmp(p, "MTrk", 4) == 0) {
            song.tracks.emplace_back();
            // The track's reader gets the end of its own chunk, so a damaged event cannot run on
            // into the next track.
            if (const std::string problem = read_track(p + 8, p + 8 + length, song, song.tracks.back()); !problem.empty())
                return where + problem;
        } // chunks of other kinds are passed over, as the format asks
        p += 8 + length;
    }
    return "";
}

std::vector<std::uint8_t> midi_write(const MidiSong& song)
{
    std::vector<std::uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    for (const std::uint16_t field : {song.format, static_cast<std::uint16_t>(song.tracks.size()), song.division}) {
        out.push_back(static_cast<std::uint8_t>(field >> 8));
        out.push_back(static_cast<std::uint8_t>(field));
    }
    for (const MidiTrack& track : song.tracks) {
        // The four zeros hold the place of the chunk's length, which is known only after the
        // events are written.
        out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
        const std::size_t start = out.size();
        std::uint64_t now = 0;
        for (const MidiEvent& e : track.events) {
            // Events must stand in order of tick, since they are written as they lie and put_delta
            // cannot go back. Each is written with its full status, without running status.
            put_delta(out, now, e.tick);
            out.push_back(e.status);
            if (e.status < 0xF0) {
                out.push_back(e.data1);
                if ((e.status & 0xE0) != 0xC0)
                    out.push_back(e.data2);
                continue;
            }
            if (e.status == 0xFF)
                out.push_back(e.data1);
            put_vlq(out, e.size);
            out.insert(out.end(), song.bytes.begin() + e.offset, song.bytes.begin() + e.offset + e.size);
        }
        // After the loop, now is the last event's tick. Taking the larger value keeps an end set
        // before that event from making the delta wrap.
        put_delta(out, now, std::max(now, track.end));
        out.insert(out.end(), {0xFF, 0x2F, 0x00});
        std::vector<std::uint8_t> length;
        put32(length, static_cast<std::uint32_t>(out.size() - start));
        // start lies just after the length field, so the four bytes before it are overwritten,
        // highest first.
        std::copy(length.begin(), length.end(), out.begin() + static_cast<std::ptrdiff_t>(start) - 4);
    }
    return out;
}

// Appends the event without sorting, so calls for one track must come in order of tick if the song
// is to be written.
void midi_add_meta(MidiSong& song, MidiTrack& track, std::uint64_t tick, std::uint8_t type, const std::string& text)
{
    MidiEvent e;
    e.tick = tick;
    e.status = 0xFF;
    e.data1 = type;
    e.offset = static_cast<std::uint32_t>(song.bytes.size());
    e.size = static_cast<std::uint32_t>(text.size());
    song.bytes.insert(song.bytes.end(), text.begin(), text.end());
    track.events.push_back(e);
}

void midi_add_tempo(MidiSong& song, MidiTrack& track, std::uint64_t tick, std::uint32_t microseconds_per_quarter)
{
    // The tempo goes highest byte first: 500,000 is 0x07A120, stored as 07 A1 20. The string is
    // built with an explicit length because any of the bytes may be zero.
    const char bytes[3] = {static_cast<char>(microseconds_per_quarter >> 16), static_cast<char>(microseconds_per_quarter >> 8),
                           static_cast<char>(microseconds_per_quarter)};
    midi_add_meta(song, track, tick, midi_meta_tempo, std::string(bytes, 3));
}

std::string midi_text(const MidiSong& song, const MidiEvent& event)
{
    const auto* first = song.bytes.data() + event.offset;
    return std::string(first, first + event.size);
}

MidiClock midi_clock(const MidiSong& song)
{
    std::vector<MidiTempo> changes;
    for (const MidiTrack& track : song.tracks)
        for (const MidiEvent& e : track.events)
            if (e.status == 0xFF && e.data1 == midi_meta_tempo && e.size >= 3) {
                const std::uint32_t tempo = static_cast<std::uint32_t>(song.bytes[e.offset]) << 16 |
                                            static_cast<std::uint32_t>(song.bytes[e.offset + 1]) << 8 |
                                            song.bytes[e.offset + 2];
                if (tempo != 0) // means nothing
                    changes.push_back(MidiTempo{e.tick, tempo, 0});
            }
    // A stable sort keeps changes at the same tick in track order, so the one from the later
    // track, or later in the same track, takes effect.
    std::stable_sort(changes.begin(), changes.end(), [](const MidiTempo& a, const MidiTempo& b) { return a.tick < b.tick; });
    MidiClock clock;
    if (song.division != 0)
        clock.division = song.division;
    // The list starts with a default entry so that it is never empty: back() below and the step
    // back in midi_seconds both need one.
    clock.tempos.push_back(MidiTempo{});
    for (const MidiTempo& change : changes) {
        MidiTempo& last = clock.tempos.back();
        if (change.tick == last.tick) { // the last of several at one tick holds
            last.microseconds_per_quarter = change.microseconds_per_quarter;
            continue;
        }
        // The seconds are worked out before the new entry joins the list, so they are measured at
        // the tempo that held until then. With 480 ticks per quarter and 500,000 microseconds, a
        // change at tick 960 falls at 1.0 second.
        clock.tempos.push_back(MidiTempo{change.tick, change.microseconds_per_quarter, midi_seconds(clock, change.tick)});
    }
    return clock;
}

double midi_seconds(const MidiClock& clock, std::uint64_t tick)
{
    // Finds the first change after the tick; the entry before it is in force, including one
    // exactly at the tick. If 250,000 microseconds hold from tick 960 at 1.0 second, tick 1440 at
    // 480 per quarter gives 1.0 + 480 * 250,000 / 480,000,000 = 1.25 seconds.
    auto after = std::upper_bound(clock.tempos.begin(), clock.tempos.end(), tick,
                                  [](std::uint64_t t, const MidiTempo& tempo) { return t < tempo.tick; });
    const MidiTempo& in_force = *(after - 1);
    return in_force.seconds +
           static_cast<double>(tick - in_force.tick) * in_force.microseconds_per_quarter / (1e6 * clock.division);
}

} // namespace sound
