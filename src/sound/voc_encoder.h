// Writes sound into a voice file in any codec the card kit plays: the block types, rates and
// header versions each codec needs, and the encoders of the samples (A-law and mu-law by the
// nearest of the decoder's levels, ADPCM by the search in adpcm_encoder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/voc_reader.h"
#include "sound/voc_writer.h"

namespace sound {

struct VocEncoding {
    VocCodec codec = VocCodec::pcm_u8;
    int channels = 1;
    double rate = 0;         // of the samples; a time constant may not give the asked rate exactly
    std::uint8_t tc = 0;     // type-1 blocks' time constant (that of channels x rate)
    int adpcm_paths = 0;     // the ADPCM search's width
};

// The lowest and highest rate of a codec's blocks: type 1 (8-bit PCM and ADPCM) or type 9.
bool voc_uses_type9(VocCodec codec);
std::uint32_t voc_lowest_rate(VocCodec codec);
std::uint32_t voc_highest_rate(VocCodec codec);

// The format for a codec (8-bit PCM, 16-bit PCM, A-law, mu-law, the three ADPCM packs), a rate
// and 1 or 2 channels. A type-1 block's rate is the nearest its time constant can express.
// Returns "" or why the format cannot be.
std::string voc_format(VocEncoding& format, VocCodec codec, std::uint32_t rate, int channels);

// Frames in a block: about a second's, in whole bytes of ADPCM codes.
std::size_t voc_block_frames(const VocEncoding& format);

// The header of the version the format's blocks need. Returns WRITE_OK or how writing failed.
WriteError voc_encode_start(VocWriter& writer, ByteStream out, const VocEncoding& format);
// Encodes `frames` frames of interleaved signed 16-bit samples (at most voc_block_frames) into
// a block of their own. Returns WRITE_OK or how writing failed.
WriteError voc_encode_block(VocWriter& writer, const VocEncoding& format, const std::int16_t* samples, std::size_t frames);

std::uint8_t linear_to_alaw(std::int16_t sample);
std::uint8_t linear_to_mulaw(std::int16_t sample);

} // namespace sound
