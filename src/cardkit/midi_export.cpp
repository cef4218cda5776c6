// cardkit export: a music file as a standard MIDI file (format 0) that a sequencer opens with
// the song as the card plays it. The sequencer itself walks the music, so every event lands at
// the tick, and every tick at the time, that the workbench's playback gives it; a note ends where
// the card ended it (its note-off, another note taking its voice, the end of the song). Beside
// the General MIDI view (drums on channel 10 at General MIDI's notes, transposes as fine tuning)
// the file carries what the card needs in records GM players pass over (card_records.h), so that
// import with the same instruments makes a music file that plays the same. Texts are written as
// UTF-8.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cardkit/card_records.h"
#include "cardkit/cardkit.h"
#include "cardkit/input_file.h"
#include "cardkit/output_file.h"
#include "cardkit/texts.h"
#include "pc/card/cmf_sequencer.h"
#include "sound/cmf_file.h"
#include "sound/midi_file.h"

namespace cardkit {

namespace {

using namespace pc::card;
using namespace sound;

constexpr int percussion_channel = 9; // channel 10, counting from 1
constexpr int first_drum_channel = 11;
// General MIDI's bass drum, snare, low-mid tom, crash cymbal and closed hi-hat.
constexpr std::uint8_t drum_notes[5] = {36, 38, 45, 49, 42};
// How far the MIDI file's clock may stray from the player's before its tempo leans the other way.
constexpr double largest_drift = 0.25e-3;

// A tick at which events play: its time, and the tick rate they leave.
struct Moment {
    std::uint64_t tick = 0;
    double seconds = 0;
    double rate = 0;
};

// What the walk through the music collects.
struct Walk {
    const Sequencer* seq = nullptr;
    MidiSong song;
    MidiTrack events;                       // channels as the music file numbers them
    std::vector<std::size_t> on_channel_ten; // events of the music file's channel 9 (all melodic)
    std::array<bool, 16> channel_used{};    // MIDI channels that carry events
    std::vector<Moment> moments;
    std::uint64_t notes = 0;
    std::map<std::string, int> metas_dropped; // meta events of a wrong length, by kind
    std::map<std::string, int> metas_mended;
};

std::uint8_t data_byte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 0x7F)); }

// A channel event of the music file's channel `origin`.
void add(Walk& w, int origin, int status, int data1, int data2)
{
    MidiEvent e;
    e.tick = w.seq->tick;
    e.status = static_cast<std::uint8_t>(status);
    e.data1 = data_byte(data1);
    e.data2 = data_byte(data2);
    if (origin == percussion_channel)
        w.on_channel_ten.push_back(w.events.events.size());
    w.channel_used[static_cast<std::size_t>(status & 0x0F)] = true;
    w.events.events.push_back(e);
}

void add_data(Walk& w, std::uint8_t status, std::uint8_t type, const std::uint8_t* data, std::size_t size)
{
    MidiEvent e;
    e.tick = w.seq->tick;
    e.status = status;
    e.data1 = type;
    e.offset = static_cast<std::uint32_t>(w.song.bytes.size());
    e.size = static_cast<std::uint32_t>(size);
    w.song.bytes.insert(w.song.bytes.end(), data, data + size);
    w.events.events.push_back(e);
}

// The length a meta event of a type must have, as the standard gives it; -1 for any length.
int meta_length(std::uint8_t type)
{
    switch (type) {
    case 0x00: return 2;    // sequence number
    case 0x20: return 1;    // channel prefix
    case 0x21: return 1;    // port
    case 0x51: return 3;    // set tempo
    case 0x54: return 5;    // SMPTE offset
    case 0x58: return 4;    // time signature
    case 0x59: return 2;    // key signature
    default: return -1;
    }
}

const char* meta_name(std::uint8_t type)
{
    switch (type) {
    case 0x00: return "sequence number";
    case 0x20: return "channel prefix";
    case 0x21: return "port";
    case 0x51: return "set tempo";
    case 0x54: return "SMPTE offset";
    case 0x58: return "time signature";
    case 0x59: return "key signature";
    default: return "meta";
    }
}

// A meta event of the music, as a MIDI file may hold it: texts in UTF-8, a fixed-length event
// that is too long cut to its length, one too short left out (a sequence number may also be
// empty). Every one mended or dropped is counted for the note on standard error.
void add_meta(Walk& w, const MusicEvent& m)
{
    if (m.data1 >= 0x01 && m.data1 <= 0x0F) {
        const std::string text = dos_to_utf8(std::string(reinterpret_cast<const char*>(m.data), m.size));
        midi_add_meta(w.song, w.events, w.seq->tick, m.data1, text);
        return;
    }
    const int length = meta_length(m.data1);
    if (length < 0 || static_cast<int>(m.size) == length || (m.data1 == 0x00 && m.size == 0)) {
        add_data(w, m.status, m.data1, m.data, m.size);
    } else if (static_cast<int>(m.size) > length) {
        ++w.metas_mended[meta_name(m.data1)];
        add_data(w, m.status, m.data1, m.data, static_cast<std::size_t>(length));
    } else {
        ++w.metas_dropped[meta_name(m.data1)];
    }
}

// The music file's own event as it stands, for import to write back.
void add_as_it_stands(Walk& w, CardRecord kind, std::vector<std::uint8_t> bytes)
{
    add_card_record(w.song, w.events, w.seq->tick, kind, bytes);
}

// A transpose controller as MIDI's channel fine tuning (registered parameter 1): its unit of
// 1/128 semitone is 64 steps of the parameter's 8192 to a semitone.
void add_fine_tuning(Walk& w, int channel, int transpose)
{
    const int value = std::clamp(0x2000 + transpose * 64, 0, 0x3FFF);
    const int status = 0xB0 | channel;
    add(w, channel, status, 101, 0);
    add(w, channel, status, 100, 1);
    add(w, channel, status, 6, value >> 7);
    add(w, channel, status, 38, value & 0x7F);
    add(w, channel, status, 101, 127); // and no parameter selected again
    add(w, channel, status, 100, 127);
}

void on_event(void* context, const MusicEvent& m)
{
    Walk& w = *static_cast<Walk*>(context);
    if (m.status == 0xFF) {
        // The tempo is written from the player's own clock; the event itself as a record, for a
        // music file that follows it.
        if (m.data1 == midi_meta_tempo) {
            std::vector<std::uint8_t> bytes = {0xFF, midi_meta_tempo, static_cast<std::uint8_t>(m.size)};
            bytes.insert(bytes.end(), m.data, m.data + std::min<std::size_t>(m.size, 0x7F));
            if (m.size <= 0x7F)
                add_as_it_stands(w, CardRecord::event, bytes);
        } else {
            add_meta(w, m);
        }
        return;
    }
    if (m.status >= 0xF0) {
        add_data(w, m.status, m.data1, m.data, m.size);
        return;
    }
    const int channel = m.status & 0x0F;
    const int kind = m.status & 0xF0;
    if (kind == 0x80 || kind == 0x90) {
        if (kind == 0x90 && m.data2 != 0)
            ++w.notes;
        // Melodic notes come as the voices start and stop them (on_voice).
        if (w.seq->rhythm && channel >= first_drum_channel) {
            add_as_it_stands(w, CardRecord::drum, {m.status, m.data1, m.data2});
            add(w, channel, kind | percussion_channel, drum_notes[channel - first_drum_channel], m.data2);
        }
        return;
    }
    if (kind == 0xB0) {
        switch (m.data1) {
        case 0x66:
            midi_add_meta(w.song, w.events, w.seq->tick, midi_meta_marker, std::to_string(m.data2));
            return;
        case 0x67:
            add_as_it_stands(w, CardRecord::event, {m.status, m.data1, m.data2});
            midi_add_meta(w.song, w.events, w.seq->tick, midi_meta_text, m.data2 ? "rhythm mode on" : "rhythm mode off");
            return;
        case 0x68:
        case 0x69:
            add_as_it_stands(w, CardRecord::event, {m.status, m.data1, m.data2});
            add_fine_tuning(w, channel, m.data1 == 0x68 ? m.data2 : -m.data2);
            return;
        default: break;
        }
    }
    add(w, channel, m.status, m.data1, m.data2);
}

// A melodic voice starts or stops a note: there the MIDI file has its note-on or note-off.
void on_voice(void* context, int channel, int note, int velocity, bool on)
{
    Walk& w = *static_cast<Walk*>(context);
    add(w, channel, (on ? 0x90 : 0x80) | channel, note, velocity);
}

// The ticks per quarter note of the MIDI file: the music file's, unless the tempos its tick rates
// need would not fit a set-tempo event; then the nearest that makes them fit. False when none
// does.
bool choose_division(std::uint16_t ticks_per_quarter, double ticks_per_second, const std::vector<Moment>& moments,
                     std::uint16_t& division)
{
    double slowest = ticks_per_second, fastest = ticks_per_second;
    for (const Moment& m : moments) {
        slowest = std::min(slowest, m.rate);
        fastest = std::max(fastest, m.rate);
    }
    const double wanted = ticks_per_quarter != 0 ? ticks_per_quarter : std::round(ticks_per_second / 2);
    const double low = std::max(1.0, std::ceil(fastest / 1e6));
    const double high = std::min<double>(midi_largest_division, std::floor(slowest * midi_largest_tempo / 1e6));
    division = static_cast<std::uint16_t>(std::clamp(wanted, low, std::max(low, high)));
    return low <= high;
}

std::uint32_t tempo_value(double microseconds)
{
    return static_cast<std::uint32_t>(std::clamp(microseconds, 1.0, static_cast<double>(midi_largest_tempo)));
}

// The set-tempo events that make the MIDI file's ticks last what the player's last: one where
// the tick rate changes, and one where the rounding of the microseconds has added up to more
// than `largest_drift`, leaning the other way.
MidiTrack tempos_of(Walk& w, std::uint16_t division, double ticks_per_second)
{
    const auto exact = [&](double rate) { return 1e6 * division / rate; };
    MidiTrack tempos;
    std::uint32_t tempo = tempo_value(std::round(exact(ticks_per_second)));
    midi_add_tempo(w.song, tempos, 0, tempo);
    std::uint64_t mark_tick = 0;
    double mark_seconds = 0;
    double rate = ticks_per_second;
    for (const Moment& m : w.moments) {
        const double seconds = mark_seconds + static_cast<double>(m.tick - mark_tick) * tempo / (1e6 * division);
        const double drift = seconds - m.seconds;
        std::uint32_t wanted = tempo;
        if (drift > largest_drift)
            wanted = tempo_value(std::floor(exact(m.rate)));
        else if (drift < -largest_drift)
            wanted = tempo_value(std::ceil(exact(m.rate)));
        else if (m.rate != rate)
            wanted = tempo_value(std::round(exact(m.rate)));
        rate = m.rate;
        if (wanted == tempo)
            continue;
        tempo = wanted;
        mark_tick = m.tick;
        mark_seconds = seconds;
        if (tempos.events.back().tick == m.tick) // one tempo a tick
            tempos.events.pop_back();
        midi_add_tempo(w.song, tempos, m.tick, tempo);
    }
    return tempos;
}

} // namespace

int export_command(const Arguments& args)
{
    const std::string& input = args.files[0];
    OutputFile out;
    if (const std::string problem = output_open(out, args.files[1], args.has("--force"), {input}); !problem.empty())
        return fail(problem);

    std::vector<std::uint8_t> image;
    if (const std::string problem = read_input(input, image); !problem.empty())
        return fail(problem);
    CmfHeader header;
    if (const std::string problem = cmf_check(image.data(), image.size(), header); !problem.empty())
        return fail(shown_name(input) + ": " + problem);

    Sequencer seq; // no chip: the events play into nothing while the walk takes them down
    Walk w;
    w.seq = &seq;
    seq.watch = MusicWatch{&w, on_event};
    seq.voice_watch = VoiceWatch{&w, on_voice};
    const auto word = [](std::uint16_t v) { return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; };
    std::vector<std::uint8_t> facts;
    for (const std::uint16_t v : {header.version, header.ticks_per_quarter, header.ticks_per_second, header.tempo}) {
        const auto bytes = word(v);
        facts.insert(facts.end(), bytes.begin(), bytes.end());
    }
    facts.push_back(header.has_tempo ? 1 : 0);
    add_card_record(w.song, w.events, 0, CardRecord::song, facts);
    seq_start(seq, std::vector<std::uint8_t>(image.begin() + header.music_offset, image.end()), header.ticks_per_second,
              cmf_tempo_base(header));
    for (;;) {
        seq_skip_wait(seq); // the next tick with events
        const std::uint64_t tick = seq.tick;
        const double seconds = seq.seconds;
        const bool going = seq_tick(seq);
        w.moments.push_back(Moment{tick, seconds, seq.ticks_per_second});
        if (!going)
            break;
    }
    const std::uint64_t end = seq.tick;
    // What still sounds at the end of the song ends there.
    add_card_record(w.song, w.events, end, CardRecord::end, {});
    for (const OplVoice& voice : seq.voices)
        if (voice.on)
            add(w, voice.channel, 0x80 | voice.channel, voice.note, 0);
    for (int drum = 0; drum < 5; ++drum)
        if (seq.rhythm && (seq.bd & (0x10 >> drum)))
            add(w, first_drum_channel + drum, 0x80 | percussion_channel, drum_notes[drum], 0);

    // Channel 10 is percussion in MIDI: melodic notes of the music file's channel 9 move to a
    // channel nothing else uses.
    if (!w.on_channel_ten.empty()) {
        const auto* free = std::find(w.channel_used.begin(), w.channel_used.end(), false);
        if (free == w.channel_used.end()) {
            std::fprintf(stderr, "cardkit: every MIDI channel is in use: channel 10 keeps the music file's melodic channel 9\n");
        } else {
            const auto channel = static_cast<std::uint8_t>(free - w.channel_used.begin());
            for (const std::size_t i : w.on_channel_ten) {
                MidiEvent& e = w.events.events[i];
                e.status = static_cast<std::uint8_t>((e.status & 0xF0) | channel);
            }
            add_card_record(w.song, w.events, 0, CardRecord::channel, {channel, percussion_channel});
        }
    }

    MidiSong& song = w.song;
    song.format = 0;
    if (!choose_division(header.ticks_per_quarter, header.ticks_per_second, w.moments, song.division))
        std::fprintf(stderr, "cardkit: the music's tick rates lie further apart than a MIDI file's tempo can reach: "
                             "its timing is not kept\n");
    MidiTrack track;
    const struct {
        std::uint16_t offset;
        std::uint8_t type;
        const char* prefix;
    } labels[] = {{header.title_offset, midi_meta_name, ""},
                  {header.composer_offset, midi_meta_text, "Composer: "},
                  {header.remarks_offset, midi_meta_text, "Remarks: "}};
    for (const auto& label : labels)
        if (const std::string text = cmf_label(image.data(), image.size(), header, label.offset); !text.empty())
            midi_add_meta(song, track, 0, label.type, label.prefix + dos_to_utf8(text));
    const MidiTrack tempos = tempos_of(w, song.division, header.ticks_per_second);
    track.events.insert(track.events.end(), tempos.events.begin(), tempos.events.end());
    track.events.insert(track.events.end(), w.events.events.begin(), w.events.events.end());
    std::stable_sort(track.events.begin(), track.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    track.end = end;
    song.tracks.push_back(std::move(track));
    const std::vector<std::uint8_t> bytes = midi_write(song);

    std::string problem = output_write(out, bytes.data(), bytes.size());
    if (problem.empty())
        problem = output_finish(out);
    if (!problem.empty())
        return fail(problem);
    for (const bool dropped : {true, false}) {
        int count = 0;
        std::string kinds;
        for (const auto& [kind, n] : dropped ? w.metas_dropped : w.metas_mended) {
            count += n;
            kinds += (kinds.empty() ? "" : ", ") + kind;
        }
        const bool one = count == 1;
        if (count > 0)
            std::fprintf(stderr, "cardkit: %d %s too %s for %s kind %s (%s)\n", count, one ? "meta event" : "meta events",
                         dropped ? "short" : "long", one ? "its" : "their",
                         dropped ? "left out" : one ? "cut to its length" : "cut to their length", kinds.c_str());
    }
    std::fprintf(out.name == "-" ? stderr : stdout, "%llu notes, %.2f seconds\n", static_cast<unsigned long long>(w.notes),
                 seq.seconds);
    return 0;
}

} // namespace cardkit
