#include "pc/card/cmf_sequencer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace pc::card {

namespace {

constexpr double chip_clock_hz = 49716.0;
constexpr double fastest_tick_rate = 1193180.0; // the PC timer's input clock

// Operator register offsets of channels 0..8 (the modulator; the carrier is 3 further).
constexpr std::uint8_t operator_offset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

// Rhythm mode: drums of MIDI channels 11..15.
enum Drum { bass_drum, snare, tom_tom, cymbal, hi_hat };
constexpr std::uint8_t drum_bit[5] = {0x10, 0x08, 0x04, 0x02, 0x01};
constexpr int drum_channel[5] = {6, 7, 8, 8, 7};             // whose frequency the drum uses
constexpr std::uint8_t drum_operator[5] = {0x10, 0x14, 0x12, 0x15, 0x11}; // single operator (bass: modulator)
constexpr int first_drum_midi_channel = 11;

// Register 0xBD: deep tremolo and vibrato (kept in every write), rhythm mode, the drums' bits.
constexpr std::uint8_t bd_depths = 0xC0;
constexpr std::uint8_t bd_rhythm = 0x20;
constexpr std::uint8_t bd_drums = 0x1F;

void put(Sequencer& s, int reg, int value)
{
    if (s.out.write)
        s.out.write(s.out.context, static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
}

const Instrument& instrument_of(const Sequencer& s, int number)
{
    if (number >= 0 && static_cast<std::size_t>(number) < s.instruments.size())
        return s.instruments[static_cast<std::size_t>(number)];
    return default_instrument();
}

// A drum's output level for its stroke's velocity, as the original driver sets it: measured
// points, each velocity taking the value of the nearest measured one at or below it (0 is the
// loudest). Velocity 1 lies below the lowest point and takes its value.
int drum_level(int velocity)
{
    struct Point {
        int velocity;
        int level;
    };
    static constexpr Point points[] = {{0x7C, 0x00}, {0x7B, 0x09}, {0x73, 0x0A}, {0x6B, 0x0B}, {0x63, 0x0C},
                                       {0x5B, 0x0D}, {0x53, 0x0E}, {0x4B, 0x0F}, {0x43, 0x10}, {0x3B, 0x11},
                                       {0x33, 0x13}, {0x2B, 0x15}, {0x23, 0x19}, {0x1B, 0x1B}, {0x13, 0x1D},
                                       {0x0B, 0x1F}, {0x02, 0x21}};
    for (const Point& p : points)
        if (velocity >= p.velocity)
            return p.level;
    return points[std::size(points) - 1].level;
}

// A patch's level byte with the output level replaced, its key scaling kept.
std::uint8_t with_level(std::uint8_t ksl_level, int level)
{
    return static_cast<std::uint8_t>((ksl_level & 0xC0) | level);
}

// One operator's registers from five bytes of a patch (characteristic, level, attack/decay,
// sustain/release, wave).
void load_operator(Sequencer& s, int op, std::uint8_t character, std::uint8_t level, std::uint8_t attack,
                   std::uint8_t sustain, std::uint8_t wave)
{
    put(s, 0x20 + op, character);
    put(s, 0x40 + op, level);
    put(s, 0x60 + op, attack);
    put(s, 0x80 + op, sustain);
    put(s, 0xE0 + op, wave);
}

// A note's frequency as the chip's block and F-number (block in bits 10..12), in 1/128 semitones.
int block_fnum(std::int32_t pitch)
{
    const double semitones = pitch / 128.0;
    const double hz = 440.0 * std::pow(2.0, (semitones - 69.0) / 12.0);
    int block = std::clamp(static_cast<int>(std::floor(semitones / 12.0)) - 1, 0, 7);
    long fnum = std::lround(hz * std::pow(2.0, 20 - block) / chip_clock_hz);
    while (fnum > 1023 && block < 7) {
        ++block;
        fnum = std::lround(hz * std::pow(2.0, 20 - block) / chip_clock_hz);
    }
    return (block << 10) | static_cast<int>(std::clamp(fnum, 0L, 1023L));
}

std::int32_t pitch_of(const Sequencer& s, int channel, int note)
{
    return (note + s.transpose) * 128 + s.channel_transpose[static_cast<std::size_t>(channel)] +
           s.bend[static_cast<std::size_t>(channel)];
}

void set_frequency(Sequencer& s, int channel, int frequency, bool key_on)
{
    put(s, 0xA0 + channel, frequency & 0xFF);
    put(s, 0xB0 + channel, (frequency >> 8) | (key_on ? 0x20 : 0));
}

int melodic_voices(const Sequencer& s) { return s.rhythm ? 6 : 9; }

void tell_voice(const Sequencer& s, const OplVoice& voice, int velocity, bool on)
{
    if (s.voice_watch.voice)
        s.voice_watch.voice(s.voice_watch.context, voice.channel, voice.note, velocity, on);
}

void voice_off(Sequencer& s, int v)
{
    OplVoice& voice = s.voices[static_cast<std::size_t>(v)];
    put(s, 0xB0 + v, voice.frequency >> 8);
    voice.on = false;
    voice.since = ++s.clock;
    tell_voice(s, voice, 0, false);
}

// A voice for a new note: a free one that last played this instrument, else the free one silent
// longest, else the note that started first.
int choose_voice(const Sequencer& s, int instrument)
{
    int best = -1;
    for (int pass = 0; pass < 3 && best < 0; ++pass) {
        for (int v = 0; v < melodic_voices(s); ++v) {
            const OplVoice& voice = s.voices[static_cast<std::size_t>(v)];
            const bool fits = pass == 2 || (!voice.on && (pass == 1 || voice.instrument == instrument));
            if (fits && (best < 0 || voice.since < s.voices[static_cast<std::size_t>(best)].since))
                best = v;
        }
    }
    return best;
}

// Melodic notes sound at the instrument's own levels whatever their velocity, as with the
// original driver.
void melodic_on(Sequencer& s, int channel, int note, int velocity)
{
    const int instrument = s.program[static_cast<std::size_t>(channel)];
    const int v = choose_voice(s, instrument);
    OplVoice& voice = s.voices[static_cast<std::size_t>(v)];
    if (voice.on) {
        voice_off(s, v);
        ++s.notes_cut;
    }
    const Instrument& patch = instrument_of(s, instrument);
    const int op = operator_offset[v];
    if (voice.instrument != instrument) {
        load_operator(s, op, patch[0], patch[2], patch[4], patch[6], patch[8]);
        load_operator(s, op + 3, patch[1], patch[3], patch[5], patch[7], patch[9]);
        put(s, 0xC0 + v, patch[10]);
        voice.instrument = instrument;
    }
    voice.on = true;
    voice.channel = channel;
    voice.note = note;
    voice.since = ++s.clock;
    voice.frequency = block_fnum(pitch_of(s, channel, note));
    set_frequency(s, v, voice.frequency, true);
    tell_voice(s, voice, velocity, true);
}

// A note off ends one note: when the same note sounds twice on a channel (struck again before
// its end), the older one.
void melodic_off(Sequencer& s, int channel, int note)
{
    int oldest = -1;
    for (int v = 0; v < 9; ++v) {
        const OplVoice& voice = s.voices[static_cast<std::size_t>(v)];
        if (voice.on && voice.channel == channel && voice.note == note &&
            (oldest < 0 || voice.since < s.voices[static_cast<std::size_t>(oldest)].since))
            oldest = v;
    }
    if (oldest >= 0)
        voice_off(s, oldest);
}

// A drum stroke. The velocity sets the level of the operator that sounds the drum: the bass
// drum's carrier, or the single operator of the others.
void drum_on(Sequencer& s, int drum, int note, int velocity)
{
    const int channel = first_drum_midi_channel + drum;
    const Instrument& patch = instrument_of(s, s.program[static_cast<std::size_t>(channel)]);
    const int op = drum_operator[drum];
    const int level = drum_level(velocity);
    if (drum == bass_drum) { // two operators, like a melodic voice
        load_operator(s, op, patch[0], patch[2], patch[4], patch[6], patch[8]);
        load_operator(s, op + 3, patch[1], with_level(patch[3], level), patch[5], patch[7], patch[9]);
    } else { // one operator: it takes the patch's first operator
        load_operator(s, op, patch[0], with_level(patch[2], level), patch[4], patch[6], patch[8]);
    }
    put(s, 0xC0 + drum_channel[drum], patch[10]);
    s.drum_note[static_cast<std::size_t>(drum)] = note;
    set_frequency(s, drum_channel[drum], block_fnum(pitch_of(s, channel, note)), false);
    if (s.bd & drum_bit[drum]) { // struck again: the chip starts a drum on a rising key bit
        s.bd = static_cast<std::uint8_t>(s.bd & ~drum_bit[drum]);
        put(s, 0xBD, s.bd);
    }
    s.bd = static_cast<std::uint8_t>(s.bd | drum_bit[drum]);
    put(s, 0xBD, s.bd);
}

void drum_off(Sequencer& s, int drum)
{
    if (s.bd & drum_bit[drum]) {
        s.bd = static_cast<std::uint8_t>(s.bd & ~drum_bit[drum]);
        put(s, 0xBD, s.bd);
    }
}

bool is_drum(const Sequencer& s, int channel) { return s.rhythm && channel >= first_drum_midi_channel; }

void note_on(Sequencer& s, int channel, int note, int velocity)
{
    if (velocity == 0) {
        if (is_drum(s, channel))
            drum_off(s, channel - first_drum_midi_channel);
        else
            melodic_off(s, channel, note);
    } else if (is_drum(s, channel)) {
        drum_on(s, channel - first_drum_midi_channel, note, velocity);
    } else {
        melodic_on(s, channel, note, velocity);
    }
}

// The channel's pitch has changed: the notes it holds take the new pitch at once, staying keyed.
// A held drum moves the frequency of its chip channel, which it may share with another drum.
void retune(Sequencer& s, int channel)
{
    if (is_drum(s, channel)) {
        const int drum = channel - first_drum_midi_channel;
        if (s.bd & drum_bit[drum])
            set_frequency(s, drum_channel[drum],
                          block_fnum(pitch_of(s, channel, s.drum_note[static_cast<std::size_t>(drum)])), false);
        return;
    }
    for (int v = 0; v < 9; ++v) {
        OplVoice& voice = s.voices[static_cast<std::size_t>(v)];
        if (!voice.on || voice.channel != channel)
            continue;
        const int frequency = block_fnum(pitch_of(s, channel, voice.note));
        if (frequency != voice.frequency) {
            voice.frequency = frequency;
            set_frequency(s, v, frequency, true);
        }
    }
}

void set_rhythm(Sequencer& s, bool on)
{
    if (on == s.rhythm)
        return;
    if (on) {
        for (int v = 6; v < 9; ++v)
            if (s.voices[static_cast<std::size_t>(v)].on)
                voice_off(s, v);
        // The drums' operators are loaded on every stroke, so the voices forget their patch.
        for (int v = 6; v < 9; ++v)
            s.voices[static_cast<std::size_t>(v)].instrument = -1;
        s.bd = bd_depths | bd_rhythm;
    } else {
        for (int v = 6; v < 9; ++v)
            s.voices[static_cast<std::size_t>(v)] = OplVoice{};
        s.bd = bd_depths;
    }
    s.rhythm = on;
    put(s, 0xBD, s.bd);
}

void controller(Sequencer& s, int channel, int number, int value)
{
    switch (number) {
    case 0x66: s.marker = value; break;
    case 0x67: set_rhythm(s, value != 0); break;
    case 0x68:
        s.channel_transpose[static_cast<std::size_t>(channel)] = value;
        retune(s, channel);
        break;
    case 0x69:
        s.channel_transpose[static_cast<std::size_t>(channel)] = -value;
        retune(s, channel);
        break;
    case 0x7B: // all notes off
        for (int v = 0; v < 9; ++v)
            if (s.voices[static_cast<std::size_t>(v)].on && s.voices[static_cast<std::size_t>(v)].channel == channel)
                voice_off(s, v);
        break;
    default: break;
    }
}

int next(Sequencer& s)
{
    if (s.position >= s.music.size()) {
        s.ended = true;
        return 0;
    }
    return s.music[s.position++];
}

std::uint32_t read_length(Sequencer& s)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = next(s);
        value = (value << 7) | static_cast<std::uint32_t>(b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    return value;
}

void skip(Sequencer& s, std::uint32_t count)
{
    if (count >= s.music.size() - s.position) {
        s.position = s.music.size();
        s.ended = true;
    } else {
        s.position += count;
    }
}

// A set-tempo event: microseconds per quarter note. A tick never comes faster than the PC's
// timer could count, and a tempo of 0 means nothing.
void set_tempo(Sequencer& s, std::uint32_t microseconds_per_quarter)
{
    if (microseconds_per_quarter == 0)
        return;
    s.ticks_per_second = std::min(s.tempo_ticks_per_quarter * 1e6 / microseconds_per_quarter, fastest_tick_rate);
}

void tell(const Sequencer& s, int status, int data1, int data2, const std::uint8_t* data = nullptr, std::size_t size = 0)
{
    if (s.watch.event)
        s.watch.event(s.watch.context, MusicEvent{static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(data1),
                                                  static_cast<std::uint8_t>(data2), data, size});
}

// The data of a system exclusive or meta event that lies whole in the music block, for the watcher.
void tell_data(const Sequencer& s, int status, int type, std::uint32_t length)
{
    if (!s.ended && length <= s.music.size() - s.position)
        tell(s, status, type, 0, s.music.data() + s.position, length);
}

void event(Sequencer& s)
{
    int status = next(s);
    if (s.ended)
        return;
    int first = 0;
    if (status < 0x80) {
        if (s.running_status == 0)
            return; // a stray data byte
        first = status;
        status = s.running_status;
    } else {
        // System and meta events cancel the running status.
        s.running_status = status < 0xF0 ? static_cast<std::uint8_t>(status) : 0;
        if (status < 0xF0 && status != 0)
            first = next(s);
    }
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0: {
        const int second = next(s);
        if (s.ended)
            return;
        tell(s, status, first, second);
        switch (status & 0xF0) {
        case 0x80: note_on(s, channel, first, 0); break;
        case 0x90: note_on(s, channel, first, second); break;
        case 0xB0: controller(s, channel, first, second); break;
        case 0xE0:
            // Two semitones either way of the centre 0x2000.
            s.bend[static_cast<std::size_t>(channel)] = ((first | (second << 7)) - 0x2000) / 32;
            retune(s, channel);
            break;
        default: break;
        }
        return;
    }
    case 0xC0:
    case 0xD0:
        if (s.ended)
            return;
        tell(s, status, first, 0);
        if ((status & 0xF0) == 0xC0)
            s.program[static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(first);
        return;
    default: break;
    }
    switch (status) {
    case 0xF0:
    case 0xF7: {
        const std::uint32_t length = read_length(s);
        tell_data(s, status, 0, length);
        skip(s, length);
        break;
    }
    case 0xFF: {
        const int type = next(s);
        if (type == 0x2F) {
            s.ended = true; // the length byte after it may be missing
            return;
        }
        std::uint32_t length = read_length(s);
        tell_data(s, status, type, length);
        if (type == 0x51 && length >= 3 && s.tempo_ticks_per_quarter != 0) {
            std::uint32_t tempo = 0;
            for (int i = 0; i < 3; ++i)
                tempo = (tempo << 8) | static_cast<std::uint32_t>(next(s));
            length -= 3;
            if (!s.ended)
                set_tempo(s, tempo);
        }
        skip(s, length);
        break;
    }
    case 0xF1:
    case 0xF3: next(s); break;
    case 0xF2: next(s), next(s); break;
    default: break;
    }
}

} // namespace

const Instrument& default_instrument()
{
    // A plain two-operator tone: mild modulation, quick attack, moderate decay.
    static const Instrument patch = {0x01, 0x01, 0x10, 0x00, 0xF2, 0xF2, 0x54, 0x56, 0, 0, 0x06, 0, 0, 0, 0, 0};
    return patch;
}

void seq_reset_chip(Sequencer& s)
{
    put(s, 0x01, 0x20); // waveform select on
    put(s, 0x08, 0x00);
    for (int v = 0; v < 9; ++v) {
        put(s, 0xB0 + v, 0);
        put(s, 0x40 + operator_offset[v], 0x3F);
        put(s, 0x43 + operator_offset[v], 0x3F);
    }
    // The deep tremolo and vibrato stay on from here, as the original driver sets them.
    s.bd = bd_depths;
    put(s, 0xBD, s.bd);
    s.voices = {};
    s.rhythm = false;
}

void seq_start(Sequencer& s, std::vector<std::uint8_t> music, double ticks_per_second,
               std::uint16_t tempo_ticks_per_quarter)
{
    seq_reset_chip(s);
    s.music = std::move(music);
    s.position = 0;
    s.running_status = 0;
    s.program = {};
    s.channel_transpose = {};
    s.bend = {};
    s.marker = -1;
    s.ticks_per_second = ticks_per_second;
    s.tempo_ticks_per_quarter = tempo_ticks_per_quarter;
    s.tick = 0;
    s.seconds = 0.0;
    s.ended = false;
    s.wait = read_length(s);
}

bool seq_tick(Sequencer& s)
{
    while (!s.ended && s.wait == 0) {
        event(s);
        if (!s.ended)
            s.wait = read_length(s);
    }
    if (s.ended)
        return false;
    --s.wait;
    ++s.tick;
    s.seconds += 1.0 / s.ticks_per_second;
    return true;
}

std::uint32_t seq_ticks_to_next(const Sequencer& s) { return s.wait; }

void seq_skip_wait(Sequencer& s)
{
    s.tick += s.wait;
    s.seconds += s.wait / s.ticks_per_second;
    s.wait = 0;
}

double seq_duration(std::vector<std::uint8_t> music, double ticks_per_second, std::uint16_t tempo_ticks_per_quarter)
{
    Sequencer s; // no chip: the events play into nothing
    seq_start(s, std::move(music), ticks_per_second, tempo_ticks_per_quarter);
    while (seq_tick(s))
        seq_skip_wait(s);
    return s.seconds;
}

void seq_all_off(Sequencer& s)
{
    for (int v = 0; v < 9; ++v)
        if (s.voices[static_cast<std::size_t>(v)].on)
            voice_off(s, v);
    if (s.bd & bd_drums) {
        s.bd = static_cast<std::uint8_t>(s.bd & ~bd_drums);
        put(s, 0xBD, s.bd);
    }
}

} // namespace pc::card
