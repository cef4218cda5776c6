// cardkit import: a music file the workbench plays, made from a standard MIDI file (format 0 or
// 1) and the instruments of a bank. The MIDI file's tempo changes are folded into the delta
// times of one steady tick rate; channel 10's notes go to the drums of rhythm mode where one of
// the five can play them (rhythm mode where it costs fewer notes than it plays, or as --rhythm
// says), or to the bank's own percussion instruments where it has them (GENMIDI); the sustain
// pedal holds the notes it holds. What cannot be played as the MIDI file asks is counted and
// said on standard error: the new file is played through by the sequencer, which counts the
// notes that find every voice busy. A MIDI file that cardkit export wrote is made back into the
// music file it came from, event for event (card_records.h).
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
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
#include "sound/fm_bank.h"
#include "sound/midi_file.h"

namespace cardkit {

namespace {

using namespace pc::card;
using namespace sound;

constexpr int percussion_channel = 9; // channel 10, counting from 1
constexpr int first_drum_channel = 11; // of the music file in rhythm mode; the channels below stay melodic
constexpr double fewest_ticks_per_second = 96;
constexpr double most_ticks_per_second = 1000; // then no note is more than half a millisecond off
constexpr double longest_song_seconds = 24 * 3600.0;
constexpr std::size_t longest_label = 1000;
constexpr std::uint64_t never = UINT64_MAX;
constexpr std::size_t most_programs = 128; // what a program change's data byte can name

enum class Rhythm { automatic, on, off };

// The drum of rhythm mode (bass drum, snare, tom-tom, cymbal, hi-hat) that plays a General MIDI
// percussion note, or -1.
int drum_of(int note)
{
    switch (note) {
    case 35: case 36: return 0;                                        // bass drums
    case 37: case 38: case 40: return 1;                               // side stick, snares
    case 41: case 43: case 45: case 47: case 48: case 50: return 2;    // toms
    case 49: case 51: case 52: case 53: case 55: case 57: case 59: return 3; // cymbals
    case 42: case 44: case 46: return 4;                               // hi-hats
    default: return -1;
    }
}

// An event of the music file being made. Events sort by tick, then by the place of the MIDI
// event they come from, so that events at one tick keep the MIDI file's order.
struct CmfEvent {
    std::uint64_t tick = 0;
    std::uint64_t order = 0;
    std::vector<std::uint8_t> bytes;
};

// What a MIDI channel has set so far.
struct ChannelState {
    int program = 0;
    bool programmed = false;
    int parameter_msb = 127, parameter_lsb = 127; // the registered parameter data entry changes
    int data_msb = 0, data_lsb = 0;
    int bend_range = 200; // cents either way
    int transpose = 0;    // 1/128 semitone, as last written
    bool pedal = false;   // the sustain pedal is down
    std::set<int> held;   // notes whose note-off the pedal holds back
};

// The music file's header fields that do not follow from the song.
struct CmfFacts {
    std::uint16_t version = 0x0101;
    std::uint16_t ticks_per_quarter = 0;
    std::uint16_t ticks_per_second = 96;
    std::uint16_t tempo = 0;
    bool has_tempo = true;
};

struct Import {
    MidiClock clock;
    CmfFacts facts;
    FmBank bank;
    std::string bank_file;
    bool rhythm = false;
    bool percussion_instruments = false; // channel 10 plays the bank's percussion instruments
    std::array<bool, 16> has_notes{};     // MIDI channels with melodic notes
    std::array<int, 16> channel_of{};     // the music file's channel for a MIDI channel's notes, -1 none
    std::array<ChannelState, 16> state{};
    std::array<int, 16> instrument_set{}; // the instrument last set on each channel of the music file, -1 none
    // When each note last started, by channel of the music file: its tick there, and in the MIDI file.
    std::array<std::array<std::pair<std::uint64_t, std::uint64_t>, 128>, 16> struck{};
    // The note each sounding MIDI note plays on the card (a note offset or a percussion note's own).
    std::array<std::array<int, 128>, 16> played{};
    std::vector<CmfEvent> events;
    std::uint64_t tick = 0;      // of the event at hand, in the music file
    std::uint64_t midi_tick = 0; // and in the MIDI file
    std::uint64_t order = 0;
    // A bank of more instruments than a program change names keeps those the song plays, in the
    // order it first plays them.
    bool compact = false;
    std::map<int, int> compacted;
    std::vector<FmInstrument> instruments; // of the music file

    std::uint64_t notes = 0;
    std::set<int> wrapped_programs;
    std::map<int, std::uint64_t> percussion_left_out; // by note
    std::vector<int> sharing_channels;                // MIDI channels that share a channel of the music file
    std::set<int> drums_unmarked;                      // drums played with no instrument marked for them
};

void emit(Import& im, std::uint64_t tick, std::vector<std::uint8_t> bytes)
{
    im.events.push_back(CmfEvent{tick, im.order, std::move(bytes)});
}

void emit(Import& im, std::uint64_t tick, std::initializer_list<int> bytes)
{
    std::vector<std::uint8_t> b;
    for (const int v : bytes)
        b.push_back(static_cast<std::uint8_t>(v));
    emit(im, tick, std::move(b));
}

// The music file's instrument for an instrument of the bank.
int instrument_number(Import& im, int bank_instrument)
{
    if (!im.compact)
        return bank_instrument;
    if (im.instruments.size() >= most_programs && !im.compacted.count(bank_instrument))
        return 0; // a 129th instrument has no program number left: the first stands in
    const auto [at, fresh] = im.compacted.emplace(bank_instrument, static_cast<int>(im.instruments.size()));
    if (fresh)
        im.instruments.push_back(im.bank.instruments[static_cast<std::size_t>(bank_instrument)]);
    return at->second;
}

// The bank's instrument for a program: its own, or where the bank is shorter, the program number
// modulo its size.
int instrument_for(Import& im, int program)
{
    const int count = static_cast<int>(std::min(im.bank.instruments.size(), most_programs));
    if (program >= count)
        im.wrapped_programs.insert(program);
    return program % count;
}

void set_instrument(Import& im, int channel, int bank_instrument)
{
    const int instrument = instrument_number(im, bank_instrument);
    int& set = im.instrument_set[static_cast<std::size_t>(channel)];
    if (set != instrument) {
        emit(im, im.tick, {0xC0 | channel, instrument});
        set = instrument;
    }
}

// A drum's instrument: the program of the MIDI channel that belongs to it in rhythm mode (12 to
// 16, counting from 1) where that channel has a program and no notes, as an exported music file
// keeps it; else the instrument a bank marks for the drum; else the first.
int drum_instrument(Import& im, int drum)
{
    const ChannelState& own = im.state[static_cast<std::size_t>(first_drum_channel + drum)];
    if (own.programmed && !im.has_notes[static_cast<std::size_t>(first_drum_channel + drum)])
        return instrument_for(im, own.program);
    const int marked = im.bank.drums[static_cast<std::size_t>(drum)];
    if (marked < 0)
        im.drums_unmarked.insert(drum);
    return std::max(marked, 0);
}

int note_offset(const Import& im, int bank_instrument)
{
    const auto& offsets = im.bank.note_offsets;
    return static_cast<std::size_t>(bank_instrument) < offsets.size() ? offsets[static_cast<std::size_t>(bank_instrument)] : 0;
}

void note_off(Import& im, int midi_channel, int channel, int note)
{
    const int played = im.played[static_cast<std::size_t>(midi_channel)][static_cast<std::size_t>(note)];
    auto& [struck, midi_struck] = im.struck[static_cast<std::size_t>(channel)][static_cast<std::size_t>(played)];
    // A note that the steady ticks would end in the tick it starts would not sound at all: it
    // lasts one tick. One that ends where it starts in the MIDI file stays so.
    const bool lost = struck == im.tick && midi_struck != im.midi_tick;
    emit(im, lost ? im.tick + 1 : im.tick, {0x80 | channel, played, 0});
}

void note(Import& im, const MidiEvent& e)
{
    const int midi_channel = e.status & 0x0F;
    const bool on = (e.status & 0xF0) == 0x90 && e.data2 != 0;
    int channel = 0;
    int bank_instrument = -1;
    int played = e.data1;
    if (midi_channel == percussion_channel && im.percussion_instruments) {
        const FmBank::Percussion& p = im.bank.percussion[e.data1];
        if (p.instrument < 0) {
            if (on)
                ++im.percussion_left_out[e.data1];
            return;
        }
        channel = im.channel_of[percussion_channel];
        bank_instrument = p.instrument;
        played = std::clamp(p.note + note_offset(im, p.instrument), 0, 127);
    } else if (midi_channel == percussion_channel) {
        const int drum = im.rhythm ? drum_of(e.data1) : -1;
        if (drum < 0) {
            if (on)
                ++im.percussion_left_out[e.data1];
            return;
        }
        channel = first_drum_channel + drum;
        if (on)
            bank_instrument = drum_instrument(im, drum);
    } else {
        channel = im.channel_of[static_cast<std::size_t>(midi_channel)];
        if (channel < 0)
            return; // a note-off on a channel that never plays
        bank_instrument = instrument_for(im, im.state[static_cast<std::size_t>(midi_channel)].program);
        played = std::clamp(e.data1 + note_offset(im, bank_instrument), 0, 127);
    }
    ChannelState& s = im.state[static_cast<std::size_t>(midi_channel)];
    if (!on) {
        if (s.pedal) {
            s.held.insert(e.data1); // ends when the pedal comes up
            return;
        }
        note_off(im, midi_channel, channel, e.data1);
        return;
    }
    if (s.held.erase(e.data1)) // struck again under the pedal: the note before ends first
        note_off(im, midi_channel, channel, e.data1);
    set_instrument(im, channel, bank_instrument);
    im.played[static_cast<std::size_t>(midi_channel)][e.data1] = played;
    auto& [struck, midi_struck] = im.struck[static_cast<std::size_t>(channel)][static_cast<std::size_t>(played)];
    struck = im.tick;
    midi_struck = im.midi_tick;
    ++im.notes;
    emit(im, im.tick, {0x90 | channel, played, e.data2});
}

// The music file's channel for a MIDI channel's notes, or -1.
int channel_for(const Import& im, int midi_channel)
{
    if (midi_channel == percussion_channel && !im.percussion_instruments)
        return -1;
    return im.channel_of[static_cast<std::size_t>(midi_channel)];
}

// Channel fine tuning, once its data entry is whole: the transpose controllers.
void tune(Import& im, ChannelState& s, int channel)
{
    const int transpose = std::clamp(static_cast<int>(std::lround(((s.data_msb << 7 | s.data_lsb) - 0x2000) / 64.0)), -127, 127);
    if (channel >= 0 && transpose != s.transpose) {
        s.transpose = transpose;
        emit(im, im.tick, {0xB0 | channel, transpose >= 0 ? 0x68 : 0x69, std::abs(transpose)});
    }
}

// Controllers the player acts on, from what MIDI has for them: channel fine tuning (registered
// parameter 1) becomes the transpose controllers; the pitch-bend range (parameter 0) scales the
// bends to the player's two semitones; all-notes-off and all-sound-off end the channel's notes;
// the sustain pedal holds back note-offs until it comes up. `lsb_follows`: the next event is the
// data entry's fine part for the same channel, at the same tick.
void controller(Import& im, const MidiEvent& e, bool lsb_follows)
{
    const int midi_channel = e.status & 0x0F;
    ChannelState& s = im.state[static_cast<std::size_t>(midi_channel)];
    const int channel = channel_for(im, midi_channel);
    switch (e.data1) {
    case 101: s.parameter_msb = e.data2; return;
    case 100: s.parameter_lsb = e.data2; return;
    case 99: // a non-registered parameter: data entry goes there
    case 98: s.parameter_msb = s.parameter_lsb = 127; return;
    case 6:
    case 38: {
        if (e.data1 == 6) {
            s.data_msb = e.data2;
            s.data_lsb = 0;
        } else {
            s.data_lsb = e.data2;
        }
        if (s.parameter_msb != 0)
            return;
        if (s.parameter_lsb == 0)
            s.bend_range = s.data_msb * 100 + s.data_lsb;
        else if (s.parameter_lsb == 1 && !(e.data1 == 6 && lsb_follows))
            tune(im, s, channel);
        return;
    }
    case 64: {
        const bool down = e.data2 >= 64;
        if (s.pedal && !down) {
            s.pedal = false;
            const int target = midi_channel == percussion_channel && !im.percussion_instruments ? -1 : channel;
            for (const int held : s.held)
                if (target >= 0)
                    note_off(im, midi_channel, target, held);
            s.held.clear();
        }
        s.pedal = down;
        return;
    }
    case 0x78:
    case 0x7B:
        s.held.clear();
        if (channel >= 0)
            emit(im, im.tick, {0xB0 | channel, 0x7B, 0});
        return;
    default: return;
    }
}

void pitch_bend(Import& im, const MidiEvent& e)
{
    const int midi_channel = e.status & 0x0F;
    const int channel = channel_for(im, midi_channel);
    if (channel < 0)
        return;
    const int bend = (e.data1 | e.data2 << 7) - 0x2000;
    const int value = std::clamp(0x2000 + bend * im.state[static_cast<std::size_t>(midi_channel)].bend_range / 200, 0, 0x3FFF);
    emit(im, im.tick, {0xE0 | channel, value & 0x7F, value >> 7});
}

void marker(Import& im, const std::string& text)
{
    // The markers an exported music file carries: a number the program reads while it plays.
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
    const int value = std::stoi(text);
    if (value <= 0x7F)
        emit(im, im.tick, {0xB0, 0x66, value});
}

// Which channel of the music file plays each MIDI channel's notes: its own where the player
// takes it as melodic (all but 11 to 15 in rhythm mode), else a free one, else one shared.
void assign_channels(Import& im)
{
    const int melodic = im.rhythm ? first_drum_channel : 16;
    std::array<bool, 16> taken{};
    im.channel_of.fill(-1);
    std::array<bool, 16> notes = im.has_notes;
    notes[percussion_channel] = notes[percussion_channel] || im.percussion_instruments;
    for (int c = 0; c < melodic; ++c)
        if (notes[static_cast<std::size_t>(c)]) {
            im.channel_of[static_cast<std::size_t>(c)] = c;
            taken[static_cast<std::size_t>(c)] = true;
        }
    int next_shared = 0;
    for (int c = melodic; c < 16; ++c) {
        if (!notes[static_cast<std::size_t>(c)])
            continue;
        const auto free = std::find(taken.begin(), taken.begin() + melodic, false);
        int channel = static_cast<int>(free - taken.begin());
        if (free == taken.begin() + melodic) {
            channel = next_shared++ % melodic;
            im.sharing_channels.push_back(c);
        }
        taken[static_cast<std::size_t>(channel)] = true;
        im.channel_of[static_cast<std::size_t>(c)] = channel;
    }
}

// The steady tick rate: the MIDI file's own at its fastest tempo, so that its ticks fall on ticks
// of the music file, made a whole multiple of itself to reach at least 96 a second, and at most
// 1000 a second. Where tempos change, every note still starts within half a tick of its time.
std::uint16_t ticks_per_second_for(const MidiClock& clock, std::uint64_t end)
{
    double fastest = 0;
    for (const MidiTempo& t : clock.tempos)
        if (t.tick <= end || t.tick == 0)
            fastest = std::max(fastest, 1e6 * clock.division / t.microseconds_per_quarter);
    if (fastest >= 1 && std::abs(fastest - std::round(fastest)) < 1e-3 * fastest) // rounding of the tempo's microseconds
        fastest = std::round(fastest);
    if (fastest >= most_ticks_per_second)
        return static_cast<std::uint16_t>(most_ticks_per_second);
    const double multiple = std::max(1.0, std::ceil(fewest_ticks_per_second / fastest - 1e-9));
    return static_cast<std::uint16_t>(std::clamp(std::round(fastest * multiple), 1.0, most_ticks_per_second));
}

struct Labels {
    std::string title, composer, remarks;
};

// A text of the MIDI file (UTF-8, or Latin-1 where it is no UTF-8) as the music file keeps it.
std::string label_text(std::string text)
{
    text = utf8_to_dos(text.substr(0, text.find('\0')));
    return text.substr(0, longest_label);
}

// The title is the first track's name; composer and remarks come from text events that say so,
// as cardkit export writes them.
Labels labels_of(const MidiSong& song)
{
    Labels l;
    for (const MidiEvent& e : song.tracks[0].events)
        if (e.status == 0xFF && e.data1 == midi_meta_name) {
            l.title = label_text(midi_text(song, e));
            break;
        }
    for (const MidiTrack& track : song.tracks)
        for (const MidiEvent& e : track.events) {
            if (e.status != 0xFF || e.data1 != midi_meta_text)
                continue;
            const std::string text = midi_text(song, e);
            for (auto [prefix, label] : {std::pair{"Composer: ", &l.composer}, std::pair{"Remarks: ", &l.remarks}})
                if (label->empty() && text.rfind(prefix, 0) == 0)
                    *label = label_text(text.substr(std::strlen(prefix)));
        }
    return l;
}

void put16(std::vector<std::uint8_t>& file, std::size_t at, long value)
{
    const auto v = static_cast<std::uint16_t>(std::clamp(value, 0L, 0xFFFFL));
    file[at] = static_cast<std::uint8_t>(v);
    file[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put_vlq(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    int shift = 21;
    while (shift > 0 && (value >> shift) == 0)
        shift -= 7;
    for (; shift > 0; shift -= 7)
        out.push_back(static_cast<std::uint8_t>(0x80 | ((value >> shift) & 0x7F)));
    out.push_back(static_cast<std::uint8_t>(value & 0x7F));
}

// The music file: header, labels, the instruments, and the music block, which ends in an
// end-of-track at `end`.
std::vector<std::uint8_t> cmf_image(const Import& im, const Labels& labels, std::uint64_t end)
{
    std::vector<std::uint8_t> file(cmf_header_size, 0);
    std::memcpy(file.data(), "CTMF", 4);
    put16(file, 4, im.facts.version);
    std::size_t at = 14;
    for (const std::string* text : {&labels.title, &labels.composer, &labels.remarks}) {
        if (!text->empty()) {
            put16(file, at, static_cast<long>(file.size()));
            file.insert(file.end(), text->begin(), text->end());
            file.push_back(0);
        }
        at += 2;
    }
    put16(file, 6, static_cast<long>(file.size()));
    for (const FmInstrument& instrument : im.instruments)
        file.insert(file.end(), instrument.begin(), instrument.end());
    put16(file, 36, static_cast<long>(im.instruments.size()));
    put16(file, 8, static_cast<long>(file.size()));
    put16(file, 10, im.facts.ticks_per_quarter);
    put16(file, 12, im.facts.ticks_per_second);
    put16(file, 38, im.facts.tempo);
    std::uint64_t now = 0;
    for (const CmfEvent& e : im.events) {
        put_vlq(file, e.tick - now);
        now = e.tick;
        file.insert(file.end(), e.bytes.begin(), e.bytes.end());
        if ((e.bytes[0] & 0xF0) == 0x90)
            file[20 + (e.bytes[0] & 0x0F)] = 1; // the channel plays notes
    }
    put_vlq(file, std::max(end, now) - now);
    file.insert(file.end(), {0xFF, 0x2F, 0x00});
    return file;
}

std::string numbers(const std::vector<int>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size() && i < 12; ++i)
        text += (i ? ", " : "") + std::to_string(values[i]);
    return values.size() > 12 ? text + ", ..." : text;
}

// The one-line notes on standard error of what does not play as the MIDI file asks. Programs
// are counted from 1, as MIDI users count them.
void report(const Import& im, std::uint64_t notes_cut)
{
    const std::string bank = shown_name(im.bank_file);
    if (!im.percussion_left_out.empty()) {
        std::uint64_t count = 0;
        std::vector<int> notes;
        for (const auto& [note, n] : im.percussion_left_out) {
            count += n;
            notes.push_back(note);
        }
        const char* none = im.percussion_instruments ? "no instrument in the bank" : im.rhythm ? "no drum among the card's five"
                                                                                                : "no drum while rhythm mode is off";
        std::fprintf(stderr, "cardkit: %llu percussion %s %s and %s left out (%s %s)\n", static_cast<unsigned long long>(count),
                     count == 1 ? "note has" : "notes have", none, count == 1 ? "is" : "are", notes.size() == 1 ? "note" : "notes",
                     numbers(notes).c_str());
    }
    if (!im.drums_unmarked.empty()) {
        static constexpr const char* drum_names[5] = {"bass drum", "snare", "tom-tom", "cymbal", "hi-hat"};
        std::string drums;
        for (const int d : im.drums_unmarked)
            drums += (drums.empty() ? "" : ", ") + std::string(drum_names[d]);
        const bool one = im.drums_unmarked.size() == 1;
        std::fprintf(stderr, "cardkit: %s marks no instrument for the %s: %s its first instrument\n", bank.c_str(), drums.c_str(),
                     one ? "it plays" : "they play");
    }
    if (!im.wrapped_programs.empty()) {
        const std::size_t size = im.bank.instruments.size();
        const bool one = im.wrapped_programs.size() == 1;
        std::vector<int> programs;
        for (const int p : im.wrapped_programs)
            programs.push_back(p + 1);
        if (size == 1)
            std::fprintf(stderr, "cardkit: %s holds one instrument: %s %s %s it too\n", bank.c_str(), one ? "program" : "programs",
                         numbers(programs).c_str(), one ? "takes" : "take");
        else
            std::fprintf(stderr, "cardkit: %s %s %s beyond the %zu instruments of %s: %s the instrument of its number "
                                 "modulo %zu (counting from 1)\n",
                         one ? "program" : "programs", numbers(programs).c_str(), one ? "lies" : "lie", size, bank.c_str(),
                         one ? "it takes" : "each takes", size);
    }
    if (!im.sharing_channels.empty()) {
        std::vector<int> channels;
        for (const int c : im.sharing_channels)
            channels.push_back(c + 1);
        std::fprintf(stderr, "cardkit: MIDI %s %s %s of the music file with others: %s pitch bends and tuning act on both\n",
                     channels.size() == 1 ? "channel" : "channels", numbers(channels).c_str(),
                     channels.size() == 1 ? "shares a channel" : "share channels", channels.size() == 1 ? "its" : "their");
    }
    if (notes_cut > 0)
        std::fprintf(stderr, "cardkit: %llu %s cut short: %s while all %d melodic voices play\n",
                     static_cast<unsigned long long>(notes_cut), notes_cut == 1 ? "note is" : "notes are",
                     notes_cut == 1 ? "it comes" : "they come", im.rhythm ? 6 : 9);
}

// The notes of a music file that find every voice busy, as the player plays it.
std::uint64_t notes_cut_in(const std::vector<std::uint8_t>& file, const std::vector<FmInstrument>& instruments)
{
    CmfHeader header;
    if (!cmf_check(file.data(), file.size(), header).empty())
        return 0;
    Sequencer seq;
    seq.instruments = instruments;
    seq_start(seq, std::vector<std::uint8_t>(file.begin() + header.music_offset, file.end()), header.ticks_per_second,
              cmf_tempo_base(header));
    while (seq_tick(seq))
        seq_skip_wait(seq);
    return seq.notes_cut;
}

// The tick where the song ends: where its longest track does.
std::uint64_t song_end(const MidiSong& song)
{
    std::uint64_t end = 0;
    for (const MidiTrack& track : song.tracks)
        end = std::max(end, track.end);
    return end;
}

// The events of the song in the order they play: by tick, and at one tick in the order of the
// tracks.
std::vector<const MidiEvent*> events_in_order(const MidiSong& song)
{
    std::vector<const MidiEvent*> events;
    for (const MidiTrack& track : song.tracks)
        for (const MidiEvent& e : track.events)
            events.push_back(&e);
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent* a, const MidiEvent* b) { return a->tick < b->tick; });
    return events;
}

void start_import(Import& im)
{
    im.instrument_set.fill(-1);
    for (auto& channel : im.struck)
        channel.fill({never, 0});
    for (auto& channel : im.played)
        for (int n = 0; n < 128; ++n)
            channel[static_cast<std::size_t>(n)] = n;
    im.compact = im.bank.instruments.size() > most_programs;
    if (!im.compact)
        im.instruments = im.bank.instruments;
}

// The music file of a MIDI file from elsewhere, with rhythm mode as asked.
std::vector<std::uint8_t> convert(Import& im, const MidiSong& song, bool rhythm)
{
    const std::uint64_t end = song_end(song);
    const std::vector<const MidiEvent*> events = events_in_order(song);
    im.rhythm = rhythm;
    assign_channels(im);
    start_import(im);
    if (im.rhythm)
        emit(im, 0, {0xB0, 0x67, 1});
    for (std::size_t i = 0; i < events.size(); ++i) {
        const MidiEvent* e = events[i];
        ++im.order;
        im.midi_tick = e->tick;
        im.tick = static_cast<std::uint64_t>(std::llround(midi_seconds(im.clock, e->tick) * im.facts.ticks_per_second));
        switch (e->status & 0xF0) {
        case 0x80:
        case 0x90: note(im, *e); break;
        case 0xB0: {
            const MidiEvent* next = i + 1 < events.size() ? events[i + 1] : nullptr;
            controller(im, *e, next && next->tick == e->tick && next->status == e->status && next->data1 == 38);
            break;
        }
        case 0xC0: {
            ChannelState& s = im.state[e->status & 0x0Fu];
            s.program = e->data1;
            s.programmed = true;
            break;
        }
        case 0xE0: pitch_bend(im, *e); break;
        case 0xF0:
            if (e->status == 0xFF && e->data1 == midi_meta_marker)
                marker(im, midi_text(song, *e));
            break;
        default: break; // key and channel pressure, which the player does not know
        }
    }
    std::stable_sort(im.events.begin(), im.events.end(), [](const CmfEvent& a, const CmfEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    const auto end_tick = static_cast<std::uint64_t>(std::llround(midi_seconds(im.clock, end) * im.facts.ticks_per_second));
    return cmf_image(im, labels_of(song), end_tick);
}

// A MIDI file that cardkit export wrote, back into its music file: the ticks as they stand, its
// header's facts, its own events where the records carry them, the programs as they are numbered.
std::vector<std::uint8_t> convert_back(Import& im, const MidiSong& song)
{
    const std::uint64_t end = song_end(song);
    const std::vector<const MidiEvent*> events = events_in_order(song);
    im.channel_of.fill(-1);
    for (int c = 0; c < 16; ++c)
        im.channel_of[static_cast<std::size_t>(c)] = c == percussion_channel ? -1 : c;
    start_import(im);
    // The programs name the instruments as they stand.
    im.compact = false;
    im.instruments.assign(im.bank.instruments.begin(),
                          im.bank.instruments.begin() + static_cast<std::ptrdiff_t>(std::min(im.bank.instruments.size(), most_programs)));
    std::vector<std::uint8_t> data;
    CardRecord kind;
    for (const MidiEvent* e : events)
        if (read_card_record(song, *e, kind, data) && kind == CardRecord::channel && data.size() == 2 && data[0] < 16 && data[1] < 16)
            im.channel_of[data[0]] = data[1];
    bool drum_shown = false; // a drum record stands for the percussion note that follows it
    bool closing = false;    // the note-offs that end the song, which the music file does not have
    for (const MidiEvent* e : events) {
        ++im.order;
        im.tick = im.midi_tick = e->tick;
        const int midi_channel = e->status & 0x0F;
        const int channel = im.channel_of[static_cast<std::size_t>(midi_channel)];
        const bool ours = read_card_record(song, *e, kind, data);
        if (ours && (kind == CardRecord::event || kind == CardRecord::drum) && !data.empty()) {
            emit(im, e->tick, data);
            drum_shown = kind == CardRecord::drum;
            im.rhythm = im.rhythm || (data.size() == 3 && (data[0] & 0xF0) == 0xB0 && data[1] == 0x67 && data[2] != 0);
            continue;
        }
        if (ours) {
            closing = closing || kind == CardRecord::end;
            continue;
        }
        const int type = e->status & 0xF0;
        if (type == 0x80 || type == 0x90) {
            const bool on = type == 0x90 && e->data2 != 0;
            if (!on && closing)
                continue;
            if (midi_channel == percussion_channel) {
                if (drum_shown) {
                    drum_shown = false;
                    im.notes += on;
                    continue;
                }
                note(im, *e); // a percussion note of its own (added since): as any MIDI file's
                continue;
            }
            if (channel < 0)
                continue;
            im.notes += on;
            emit(im, e->tick, {(on ? 0x90 : 0x80) | channel, e->data1, on ? e->data2 : 0});
            continue;
        }
        switch (type) {
        case 0xB0:
            // Fine tuning shows the transposes, whose records carry them.
            if (channel >= 0 && (e->data1 == 0x78 || e->data1 == 0x7B))
                emit(im, e->tick, {0xB0 | channel, 0x7B, 0});
            break;
        case 0xC0:
            if (channel >= 0)
                emit(im, e->tick, {0xC0 | channel, e->data1});
            break;
        case 0xE0:
            if (channel >= 0)
                emit(im, e->tick, {0xE0 | channel, e->data1, e->data2});
            break;
        case 0xF0:
            if (e->status == 0xFF && e->data1 == midi_meta_marker)
                marker(im, midi_text(song, *e));
            break;
        default: break;
        }
    }
    std::stable_sort(im.events.begin(), im.events.end(), [](const CmfEvent& a, const CmfEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    return cmf_image(im, labels_of(song), end);
}

// The facts of the song record of a MIDI file cardkit export wrote; false for any other file.
bool exported_facts(const MidiSong& song, CmfFacts& facts)
{
    std::vector<std::uint8_t> d;
    CardRecord kind;
    for (const MidiEvent& e : song.tracks[0].events) {
        if (e.tick != 0)
            break;
        if (read_card_record(song, e, kind, d) && kind == CardRecord::song && d.size() >= 9) {
            const auto word = [&](std::size_t at) { return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8); };
            facts = CmfFacts{word(0), word(2), word(4), word(6), d[8] != 0};
            return facts.ticks_per_second != 0;
        }
    }
    return false;
}

} // namespace

int import_command(const Arguments& args)
{
    const std::string& input = args.files[0];
    const std::string* bank = args.value("--instruments");
    if (!bank)
        return fail("import needs --instruments BANK (a music file, an instrument bank (.ibk, .bnk), an instrument (.sbi), "
                    "a GENMIDI lump (.op2) or a .wad file)");
    Rhythm rhythm = Rhythm::automatic;
    if (const std::string* given = args.value("--rhythm")) {
        if (*given != "on" && *given != "off" && *given != "auto")
            return fail("--rhythm takes on, off or auto");
        rhythm = *given == "on" ? Rhythm::on : *given == "off" ? Rhythm::off : Rhythm::automatic;
    }
    OutputFile out;
    if (const std::string problem = output_open(out, args.files[1], args.has("--force"), {input, *bank}); !problem.empty())
        return fail(problem);

    std::vector<std::uint8_t> bytes;
    if (const std::string problem = read_input(input, bytes); !problem.empty())
        return fail(problem);
    MidiSong song;
    if (const std::string problem = midi_read(bytes.data(), bytes.size(), song); !problem.empty())
        return fail(shown_name(input) + ": " + problem);
    Import im;
    im.bank_file = *bank;
    if (const std::string problem = read_input(*bank, bytes, 64u << 20); !problem.empty())
        return fail(problem);
    if (const std::string problem = fm_bank_read(bytes.data(), bytes.size(), im.bank); !problem.empty())
        return fail(shown_name(*bank) + ": " + problem);

    const std::uint64_t end = song_end(song);
    im.clock = midi_clock(song);
    const double seconds = midi_seconds(im.clock, end);
    if (seconds > longest_song_seconds)
        return fail(shown_name(input) + ": lasts more than a day");

    std::vector<std::uint8_t> file;
    const bool back = rhythm == Rhythm::automatic && exported_facts(song, im.facts);
    if (back) {
        file = convert_back(im, song);
    } else {
        im.facts.ticks_per_second = ticks_per_second_for(im.clock, end);
        const double first_tempo = im.clock.tempos.front().microseconds_per_quarter;
        im.facts.ticks_per_quarter = static_cast<std::uint16_t>(std::lround(im.facts.ticks_per_second * first_tempo / 1e6));
        im.facts.tempo = static_cast<std::uint16_t>(std::lround(60e6 / first_tempo));
        // Channel 10: the bank's own percussion instruments where it has them; else the five drums
        // of rhythm mode, where they play more notes than the three voices they take would cut
        // short.
        std::uint64_t drum_notes = 0, percussion_notes = 0;
        for (const MidiTrack& track : song.tracks)
            for (const MidiEvent& e : track.events) {
                if ((e.status & 0xF0) != 0x90 || e.data2 == 0)
                    continue;
                if ((e.status & 0x0F) != percussion_channel) {
                    im.has_notes[e.status & 0x0Fu] = true;
                } else {
                    ++percussion_notes;
                    drum_notes += drum_of(e.data1) >= 0;
                }
            }
        im.percussion_instruments = im.bank.has_percussion && rhythm != Rhythm::on && percussion_notes > 0;
        bool with_drums = !im.percussion_instruments && drum_notes > 0 && rhythm != Rhythm::off;
        const Import fresh = im;
        file = convert(im, song, with_drums);
        if (with_drums && rhythm == Rhythm::automatic) {
            Import without = fresh;
            const std::vector<std::uint8_t> melodic = convert(without, song, false);
            const std::uint64_t cut_with = notes_cut_in(file, im.instruments), cut_without = notes_cut_in(melodic, without.instruments);
            const std::uint64_t cost = cut_with > cut_without ? cut_with - cut_without : 0;
            if (cost >= drum_notes) {
                std::fprintf(stderr,
                             "cardkit: rhythm mode is left off: its drums would play %llu of the %llu percussion notes and "
                             "cut %llu melodic notes short (--rhythm on plays them)\n",
                             static_cast<unsigned long long>(drum_notes), static_cast<unsigned long long>(percussion_notes),
                             static_cast<unsigned long long>(cost));
                im = std::move(without);
                file = melodic;
            }
        }
    }
    if (file.size() > cmf_largest_file)
        return fail(shown_name(input) + ": the music file would take " + std::to_string(file.size()) + " bytes, more than the " +
                    std::to_string(cmf_largest_file) + " the workbench plays");

    // The new file as the player plays it: how long it lasts, and the notes that find no voice.
    CmfHeader header;
    cmf_check(file.data(), file.size(), header);
    Sequencer seq;
    seq.instruments = im.instruments;
    seq_start(seq, std::vector<std::uint8_t>(file.begin() + header.music_offset, file.end()), header.ticks_per_second,
              cmf_tempo_base(header));
    while (seq_tick(seq))
        seq_skip_wait(seq);

    std::string problem = output_write(out, file.data(), file.size());
    if (problem.empty())
        problem = output_finish(out);
    if (!problem.empty())
        return fail(problem);
    if (!back)
        report(im, seq.notes_cut);
    std::fprintf(out.name == "-" ? stderr : stdout, "%llu notes, %.2f seconds at %u ticks a second\n",
                 static_cast<unsigned long long>(im.notes), seq.seconds, static_cast<unsigned>(im.facts.ticks_per_second));
    return 0;
}

} // namespace cardkit
