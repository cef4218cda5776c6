// Reads a Creative Voice File as a stream: block by block from a byte stream, in bounded memory,
// decoding every codec to signed 16-bit samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/card/byte_stream.h"
#include "pc/card/voc_codecs.h"

namespace pc::card {

enum class VocCodec : std::uint8_t { pcm_u8, adpcm4, adpcm26, adpcm2, pcm_s16, alaw, mulaw, adpcm16, unsupported };

// Whether a codec is one of Creative's 8-bit ADPCM packs, and which one.
bool voc_is_adpcm8(VocCodec codec);
AdpcmPack voc_adpcm_pack(VocCodec codec);

struct VocReader {
    ByteStream in;
    bool endless_once = false; // an endless repeat section plays once (rendering a file)

    // Read buffer; `offset` is the file offset of buffer[buffer_pos].
    std::array<std::uint8_t, 4096> buffer{};
    std::size_t buffer_pos = 0;
    std::size_t buffer_len = 0;
    std::int64_t offset = 0;
    bool at_end = false;
    bool failed = false;   // a read or seek failed: the file could not be read further
    bool finished = false; // the terminator, the end of the data or an unreadable block was reached

    // The sound data being decoded.
    std::uint32_t data_left = 0;
    VocCodec codec = VocCodec::unsupported;
    std::uint32_t rate = 0;
    std::uint8_t channels = 1;
    bool need_reference = false; // the next byte is an ADPCM block's plain first sample
    AdpcmState adpcm;
    std::array<Adpcm16State, 2> adpcm16{};
    int low_byte = -1; // first byte of a 16-bit sample split between blocks
    std::array<std::int16_t, 2> frame{};
    int frame_fill = 0;
    std::uint32_t silence_left = 0; // samples of a silence block, mono
    std::uint32_t silence_rate = 0;

    // A type-8 block's settings for the next type-1 block.
    bool extended = false;
    std::uint32_t extended_rate = 0;
    std::uint8_t extended_channels = 1;
    std::uint8_t extended_pack = 0;

    // The repeated section.
    bool repeating = false;
    std::uint16_t repeats_left = 0; // 0xFFFF: without end
    std::int64_t repeat_start = 0;
    bool sound_since_repeat = false;
};

enum class VocOpen { ok, not_voice, read_error };

// Reads and checks the header; the reader is then at the first block.
VocOpen voc_open(VocReader& reader, ByteStream in);

// One piece of decoded sound: `frames` frames of `channels` interleaved samples at `rate`, or a
// marker (frames 0, marker >= 0). frames 0 and marker < 0 means the voice has ended.
struct VocChunk {
    std::size_t frames = 0;
    std::uint32_t rate = 0;
    std::uint8_t channels = 1;
    std::int32_t marker = -1;
};

// Decodes the next piece into out (room for `capacity` samples, at least 8). A piece never spans a
// change of rate or channel count.
VocChunk voc_read(VocReader& reader, std::int16_t* out, std::size_t capacity);

// The sample rate of a type-1 block's time constant, and the time constant for a rate.
std::uint32_t voc_rate_from_tc(std::uint8_t tc);
std::uint8_t voc_tc_from_rate(std::uint32_t rate);

} // namespace pc::card
