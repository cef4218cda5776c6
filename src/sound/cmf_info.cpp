/*
 * Describes a music file by pairing its labels with one walk over its music block, in which notes
 * and tempo events are counted and the channels in use are marked. Rhythm mode is followed as the
 * events switch it, so a note goes to the drum or melodic mask by the mode in force at that
 * moment. The header must come from a successful cmf_check.
 */
#include "sound/cmf_info.h"

#include "sound/midi_track.h"

namespace sound {

namespace {

// Where the header keeps each label's offset, in the order of CmfLabelKind, which is the index.
constexpr std::size_t label_field[3] = {14, 16, 18};
constexpr int first_drum_channel = 11;
constexpr std::uint8_t rhythm_controller = 0x67;
constexpr std::uint8_t set_tempo = 0x51;

} // namespace

CmfLabel cmf_label(const std::uint8_t* data, std::size_t size, const CmfHeader& header, CmfLabelKind kind)
{
    CmfLabel label;
    const std::size_t field = label_field[kind];
    // The raw field is reported even for a label that was dropped, so the offset can be nonzero
    // while present is false.
    label.offset = static_cast<std::uint16_t>(data[field] | (data[field + 1] << 8));
    // cmf_check has kept the offsets that point at text of their own, and made the others 0.
    const std::uint16_t kept[3] = {header.title_offset, header.composer_offset, header.remarks_offset};
    label.present = kept[kind] != 0;
    label.text = cmf_label(data, size, header, kept[kind]);
    return label;
}

CmfMusicInfo cmf_describe(const std::uint8_t* data, std::size_t size, const CmfHeader& header)
{
    CmfMusicInfo info;
    for (const CmfLabelKind kind : {CMF_TITLE, CMF_COMPOSER, CMF_REMARKS})
        info.labels[kind] = cmf_label(data, size, header, kind);
    MidiTrackReader track = midi_track(data + header.music_offset, size - header.music_offset);
    MidiTrackEvent e;
    bool rhythm = false;
    while (midi_next_event(track, e)) {
        const int channel = e.status & 0x0F;
        switch (e.status & 0xF0) {
        case 0x90:
            // A note-on with velocity 0 is MIDI's other way to write a note-off, so it is not
            // counted.
            if (e.data[1] != 0) {
                ++info.notes;
                std::uint16_t& channels = rhythm && channel >= first_drum_channel ? info.drum_channels : info.melodic_channels;
                // Channel 11 sets bit 0x0800. A channel can end up in both masks when the mode
                // changes between its notes.
                channels = static_cast<std::uint16_t>(channels | 1u << channel);
            }
            break;
        case 0xB0:
            if (e.data[0] == rhythm_controller) {
                rhythm = e.data[1] != 0;
                // This stays set once the mode has been on, while the local flag follows each
                // switch.
                info.rhythm = info.rhythm || rhythm;
            }
            break;
        case 0xF0:
            if (e.status == 0xFF && e.meta == set_tempo)
                ++info.tempo_events;
            break;
        default: break;
        }
    }
    info.ticks = track.tick;
    return info;
}

} // namespace sound
