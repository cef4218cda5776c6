// Plays the music block of a Creative Music File on an OPL2 chip: reads the MIDI events tick by
// tick and turns them into register writes. In melody mode nine voices are shared by all MIDI
// channels; in rhythm mode six, and MIDI channels 11 to 15 play the chip's five drums.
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
    std::vector<std::uint8_t> music; // the music block to the end of the file
    std::vector<Instrument> instruments;

    std::size_t position = 0;
    std::uint8_t running_status = 0;
    std::uint32_t wait = 0; // ticks to the next event
    bool ended = true;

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
};

// Quiets the chip and puts it into a known state (waveform select on, no rhythm, deep tremolo
// and vibrato).
void seq_reset_chip(Sequencer& seq);
// Starts the music block from its beginning; instruments stay as set.
void seq_start(Sequencer& seq, std::vector<std::uint8_t> music);
// Plays the events due at this tick and counts one tick. False once the music has ended.
bool seq_tick(Sequencer& seq);
// Ticks from now to the next event (0 when one is due), as seq_tick will count them.
std::uint32_t seq_ticks_to_next(const Sequencer& seq);
// Stops every sounding note.
void seq_all_off(Sequencer& seq);

// The patch used for instrument numbers the file does not define.
const Instrument& default_instrument();

} // namespace pc::card
