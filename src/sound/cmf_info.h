// What a music file holds, for describing it: its labels (title, composer, remarks) where they
// lie inside the file, and what its music block plays, read event by event as the sequencer
// reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/cmf_file.h"

namespace sound {

struct CmfLabel {
    std::uint16_t offset = 0; // as the header gives it; 0: none
    bool present = false;     // it points at text inside the file, outside the instrument and music blocks
    std::string text;         // up to its terminating zero, the next block or the end of the file
};

enum CmfLabelKind { CMF_TITLE = 0, CMF_COMPOSER = 1, CMF_REMARKS = 2 };

struct CmfMusicInfo {
    std::array<CmfLabel, 3> labels; // by CmfLabelKind
    bool rhythm = false;            // rhythm mode is switched on
    std::uint16_t melodic_channels = 0; // one bit per MIDI channel (0 to 15) that plays melodic notes
    std::uint16_t drum_channels = 0;    // and that plays drums (rhythm mode, channels 11 to 15)
    std::uint64_t notes = 0;
    std::uint32_t tempo_events = 0; // set-tempo meta events
    std::uint64_t ticks = 0;        // where the music ends
};

// A label of a file that cmf_check has accepted.
CmfLabel cmf_label(const std::uint8_t* data, std::size_t size, const CmfHeader& header, CmfLabelKind kind);
// The labels and the music of a file that cmf_check has accepted.
CmfMusicInfo cmf_describe(const std::uint8_t* data, std::size_t size, const CmfHeader& header);

} // namespace sound
