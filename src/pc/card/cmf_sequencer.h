// Plays the music block of a Creative Music File on an OPL2 chip: reads the MIDI events tick by
// tick and turns them into register writes. In melody mode nine voices are shared by all MIDI
// channels; in rhythm mode six, and MIDI channels 11 to 15 play the chip's five drums.
// The sequencer also keeps the music's time: the tick rate it starts at, changed by set-tempo
// events where the file follows them, so that whoever clocks it (the driver in real time, a
// render as fast as it can, a walk through the events) places the ticks alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc::card {

// Where the register writes go.
struct OplOut {
    void* context = nullptr;
    void (*write)(void* context, std::uint8_t reg, std::uint8_t value) = nullptr;
};

using Instrument = std::array<std::uint8_t, 16>;

// A music event as the sequencer plays it, for whoever watches the music: a channel event with
// its status (running status resolved) and data bytes, or a system exclusive or meta event with
// its data. The watcher is told of each event before it is played, so the sequencer's state
// (rhythm mode, the tick and the time) is still that of the moment the event comes.
struct MusicEvent {
    std::uint8_t status = 0; // 0x80..0xEF, 0xF0, 0xF7 or 0xFF
    std::uint8_t data1 = 0;  // a meta event's type
    std::uint8_t data2 = 0;
    const std::uint8_t* data = nullptr; // system exclusive and meta events: their data, whole
    std::size_t size = 0;
};

struct MusicWatch {
    void* context = nullptr;
    void (*event)(void* context, const MusicEvent& event) = nullptr;
};

// Told whenever a melodic voice starts a note or stops one, for whatever reason: its note-off,
// another note taking the voice, all-notes-off, rhythm mode taking voices 6 to 8, the end.
struct VoiceWatch {
    void* context = nullptr;
    void (*voice)(void* context, int channel, int note, int velocity, bool on) = nullptr;
};

struct OplVoice {
    bool on = false;
    int channel = -1;      // MIDI channel of the note
    int note = 0;
    int instrument = -1;   // instrument whose registers the voice holds
    int frequency = 0;     // block and F-number of the note
    std::uint64_t since = 0; // when the voice last started or stopped, for choosing a voice
};

struct Sequencer {
    OplOut out;
    MusicWatch watch;
    VoiceWatch voice_watch;
    std::vector<std::uint8_t> music; // the music block to the end of the file
    std::vector<Instrument> instruments;

    std::size_t position = 0;
    std::uint8_t running_status = 0;
    std::uint32_t wait = 0; // ticks to the next event
    bool ended = true;

    double ticks_per_second = 18.2;            // the length of the ticks from here on
    std::uint16_t tempo_ticks_per_quarter = 0; // non-zero: set-tempo events set ticks_per_second
    std::uint64_t tick = 0;                    // ticks counted from the start
    double seconds = 0.0;                      // the time at `tick`

    std::array<std::uint8_t, 16> program{};
    std::array<std::int32_t, 16> channel_transpose{}; // 1/128 semitone
    std::array<std::int32_t, 16> bend{};              // 1/128 semitone
    std::int32_t transpose = 0;                        // semitones, from the driver
    bool rhythm = false;
    std::uint8_t bd = 0; // register 0xBD as last written
    std::array<int, 5> drum_note{}; // the last stroke of each drum
    std::array<OplVoice, 9> voices{};
    std::uint64_t clock = 0;
    int marker = -1; // the last marker controller's value, until taken
    std::uint64_t notes_cut = 0; // notes ended early because every voice was busy
};

// Quiets the chip and puts it into a known state (waveform select on, no rhythm, deep tremolo
// and vibrato).
void seq_reset_chip(Sequencer& seq);
// Starts the music block from its beginning at `ticks_per_second`. With `tempo_ticks_per_quarter`
// not 0, a set-tempo event (microseconds per quarter note) sets the length of a tick to its tempo
// divided by that, from the event's tick on; with 0 the rate holds whatever the events say.
// Instruments stay as set.
void seq_start(Sequencer& seq, std::vector<std::uint8_t> music, double ticks_per_second,
               std::uint16_t tempo_ticks_per_quarter);
// Plays the events due at this tick and counts one tick at the rate they leave. False once the
// music has ended: `seconds` is then its length.
bool seq_tick(Sequencer& seq);
// Ticks from now to the next event (0 when one is due), as seq_tick will count them.
std::uint32_t seq_ticks_to_next(const Sequencer& seq);
// Counts the ticks to the next event at once, as seq_tick would count them one by one.
void seq_skip_wait(Sequencer& seq);
// The length in seconds of a music block as it plays: the time of the tick at which it ends,
// walked event by event without a chip (the arguments as for seq_start).
double seq_duration(std::vector<std::uint8_t> music, double ticks_per_second, std::uint16_t tempo_ticks_per_quarter);
// Stops every sounding note.
void seq_all_off(Sequencer& seq);

// The patch used for instrument numbers the file does not define.
const Instrument& default_instrument();

} // namespace pc::card
