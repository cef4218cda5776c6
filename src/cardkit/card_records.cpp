/*
 * Packs a record into the bytes of a sequencer-specific meta event and takes it out again; both
 * directions share the tag, and the kind byte follows it.
 */
#include "cardkit/card_records.h"

#include <algorithm>
#include <string>

namespace cardkit {

namespace {
constexpr std::uint8_t tag[3] = {0x7D, 'V', 'X'};
}

void add_card_record(sound::MidiSong& song, sound::MidiTrack& track, std::uint64_t tick, CardRecord kind,
                     const std::vector<std::uint8_t>& data)
{
    // The length is given because the tag has no terminating zero.
    std::string bytes(reinterpret_cast<const char*>(tag), 3);
    bytes += static_cast<char>(kind);
    bytes.append(data.begin(), data.end());
    sound::midi_add_meta(song, track, tick, midi_meta_sequencer, bytes);
}

bool read_card_record(const sound::MidiSong& song, const sound::MidiEvent& event, CardRecord& kind,
                      std::vector<std::uint8_t>& data)
{
    // Four bytes are the tag and the kind, so a record with no data still passes. On false, `kind`
    // and `data` are left untouched.
    if (event.status != 0xFF || event.data1 != midi_meta_sequencer || event.size < 4)
        return false;
    const std::uint8_t* bytes = song.bytes.data() + event.offset;
    if (!std::equal(tag, tag + 3, bytes) || bytes[3] < static_cast<std::uint8_t>(CardRecord::song) || bytes[3] > static_cast<std::uint8_t>(CardRecord::end))
        return false;
    kind = static_cast<CardRecord>(bytes[3]);
    data.assign(bytes + 4, bytes + event.size);
    return true;
}

} // namespace cardkit
