#include "sound/cmf_info.h"

#include <algorithm>

#include "sound/midi_track.h"

namespace sound {

namespace {

constexpr std::size_t label_field[3] = {14, 16, 18};
constexpr int first_drum_channel = 11;
constexpr std::uint8_t rhythm_controller = 0x67;
constexpr std::uint8_t set_tempo = 0x51;

} // namespace

CmfLabel cmf_label(const std::uint8_t* data, std::size_t size, const CmfHeader& header, CmfLabelKind kind)
{
    CmfLabel label;
    const std::size_t field = label_field[kind];
    label.offset = static_cast<std::uint16_t>(data[field] | (data[field + 1] << 8));
    const std::size_t at = label.offset;
    const std::size_t instruments_end = header.instrument_offset + std::size_t{header.instrument_count} * cmf_instrument_size;
    const bool in_instruments = header.instrument_offset != 0 && at >= header.instrument_offset && at < instruments_end;
    if (at < cmf_header_size || at >= size || at >= header.music_offset || in_instruments)
        return label;
    label.present = true;
    // The text ends at its zero, or where a block starts after it.
    std::size_t end = std::min<std::size_t>(size, header.music_offset);
    if (header.instrument_offset > at)
        end = std::min<std::size_t>(end, header.instrument_offset);
    const std::uint8_t* zero = std::find(data + at, data + end, 0);
    label.text.assign(data + at, zero);
    return label;
}

CmfMusicInfo cmf_describe(const std::uint8_t* data, std::size_t size, const CmfHeader& header)
{
    CmfMusicInfo info;
    for (const CmfLabelKind kind : {CMF_TITLE, CMF_COMPOSER, CMF_REMARKS})
        info.labels[kind] = cmf_label(data, size, header, kind);
    MidiTrack track = midi_track(data + header.music_offset, size - header.music_offset);
    MidiEvent e;
    bool rhythm = false;
    while (midi_next_event(track, e)) {
        const int channel = e.status & 0x0F;
        switch (e.status & 0xF0) {
        case 0x90:
            if (e.data[1] != 0) {
                ++info.notes;
                std::uint16_t& channels = rhythm && channel >= first_drum_channel ? info.drum_channels : info.melodic_channels;
                channels = static_cast<std::uint16_t>(channels | 1u << channel);
            }
            break;
        case 0xB0:
            if (e.data[0] == rhythm_controller) {
                rhythm = e.data[1] != 0;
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
