// What a MIDI file written by cardkit export carries beside its General MIDI view, so that
// import makes the same music file again: sequencer-specific meta events (FF 7F) that MIDI
// players pass over. Their data begins with 0x7D (the manufacturer number for non-commercial
// use) and "VX", then the kind of record:
//   1 song     the music file's version, ticks per quarter note, ticks per second, tempo word
//              and whether it has one (five 16-bit words and a byte), at tick 0;
//   2 event    an event of the music file as it stands (a rhythm-mode or transpose controller,
//              a set-tempo event), which import writes back where it stands;
//   3 drum     a drum stroke as the music file has it (its status, note and velocity), just
//              before the General MIDI percussion note that shows it on channel 10;
//   4 channel  a MIDI channel and the channel of the music file whose notes it carries;
//   5 end      the note-offs after it end what still sounds when the song ends: the music file
//              has none of them.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/midi_file.h"

namespace cardkit {

constexpr std::uint8_t midi_meta_sequencer = 0x7F;

enum class CardRecord : std::uint8_t { song = 1, event = 2, drum = 3, channel = 4, end = 5 };

// Adds a record at `tick` to the end of `track`.
void add_card_record(sound::MidiSong& song, sound::MidiTrack& track, std::uint64_t tick, CardRecord kind,
                     const std::vector<std::uint8_t>& data);

// The kind and data of a record, or false when the event is none of cardkit's.
bool read_card_record(const sound::MidiSong& song, const sound::MidiEvent& event, CardRecord& kind,
                      std::vector<std::uint8_t>& data);

} // namespace cardkit
