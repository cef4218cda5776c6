// Encodes sound into Creative's 8-bit ADPCM packs. The codes are found by a search over code
// sequences: the decoder's state (sample and step) is followed along many paths at once, and at
// every sample the paths with the least squared error against the input live on (at most one
// per state, as paths in the same state have the same future). The search runs on a table read
// off the decoder in voc_codecs, so the file plays back exactly as predicted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/voc_codecs.h"

namespace sound {

// Paths followed at each sample unless asked otherwise: wide enough to gain 7 to 8 dB on choosing
// code by code in every pack, narrow enough to encode a minute of 22,050 Hz sound in well under
// a second (bench/sound/encode_bench prints both).
constexpr int adpcm_default_paths = 16;

struct AdpcmBlock {
    std::vector<std::uint8_t> bytes;   // the reference sample, then the packed codes
    std::vector<std::uint8_t> decoded; // what the decoder makes of them (unsigned 8-bit), padding included
};

// One block of a voice file for `count` signed 16-bit samples (none: no block). It decodes to
// those samples and, when the codes do not fill the last byte, up to 3 more that hold the last
// sample's level.
AdpcmBlock adpcm_encode_block(AdpcmPack pack, const std::int16_t* samples, std::size_t count, int paths);

// The byte holding `codes` (2, 3 or 4 of them, first code first): the reverse of adpcm_code.
std::uint8_t adpcm_pack_byte(AdpcmPack pack, const std::uint8_t* codes);

} // namespace sound
