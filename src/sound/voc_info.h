// A voice file described block by block, in the order its blocks stand in the file, and the
// length of its sound as the player plays it: repeated sections counted as often as they play,
// an endless one once. Nothing is decoded: a block's samples follow from its length, so a file
// of any size is described in the time it takes to read its block headers.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sound/byte_stream.h"
#include "sound/voc_reader.h"

namespace sound {

struct VocBlockInfo {
    std::int64_t offset = 0;   // of the block's type byte
    std::uint8_t type = 0;
    std::uint32_t length = 0;  // the length its header gives, of the bytes after the header
    std::uint32_t missing = 0; // bytes of the block past the end of the file
    bool too_short = false;    // shorter than its own fields: the player passes over it
    // Sound data (types 1, 2, 9), silence (3) and a type-8 block's settings. Sound data that does
    // not play (a codec the player does not know, no rate, neither mono nor stereo, a
    // continuation of nothing that plays) is passed over.
    bool played = false;
    VocCodec codec = VocCodec::unsupported;
    std::uint32_t rate = 0;
    std::uint8_t channels = 0;
    std::uint64_t samples = 0; // of each channel
    double seconds = 0;
    bool extended = false; // type 1: rate, channels and codec come from the type-8 block before it
    // The pack byte (types 1, 8) or codec word (type 9) as it stands; the marker (type 4); the
    // repeat count (type 6, 0xFFFF without end).
    std::uint32_t value = 0;
    std::string text; // type 5, up to its terminating zero
};

enum class VocEnd : std::uint8_t {
    none,        // the walk goes on
    terminator,  // a type-0 block
    end_of_file, // the file ends after a whole block, with no terminator
    cut_off,     // the file ends inside the last block listed
    cut_header,  // the file ends inside the header of the block after the last one listed
    not_a_block, // a byte that no block starts with (`end_type`): the player stops there
    read_error,
};

struct VocInfo {
    // The header.
    std::uint16_t version = 0;
    std::uint16_t check = 0; // the check word as it stands
    std::uint16_t first_block = 0;

    // Found so far; complete once voc_info_next has answered false.
    std::uint16_t codecs = 0; // one bit per VocCodec of the sound data played
    bool repeats = false;     // a repeated section plays more than once
    bool endless = false;     // an endless repeat, counted once
    VocEnd end = VocEnd::none;
    std::int64_t end_offset = 0; // where the walk stopped: the terminator, the end of the file, ...
    std::uint8_t end_type = 0;
    std::int64_t after_end = 0;  // bytes after the terminator, or from a byte that starts no block

    // The walk.
    ByteStream in;
    std::int64_t length = -1; // the file's length when known: data is sought over, not read
    std::int64_t offset = 0;  // of the next block
    std::int64_t stream_at = 0;
    std::array<std::uint8_t, 16384> window{};
    std::int64_t window_at = 0;
    std::size_t window_len = 0;
    bool failed = false;
    VocDecoder decoder; // counts samples as playback decodes them
    std::uint32_t rate = 0;
    bool extended = false;
    std::uint32_t extended_rate = 0;
    std::uint8_t extended_channels = 1;
    std::uint8_t extended_pack = 0;
    bool repeating = false;
    std::uint16_t repeat_count = 0;
    double played = 0;  // seconds outside the repeated section that is open
    double section = 0; // seconds of one pass of the open section
};

// Reads and checks the header (as voc_open does); `length` is the file's, or -1.
VocOpen voc_info_open(VocInfo& info, ByteStream in, std::int64_t length);
// The next block, the terminator included; false at the end of the walk (`info.end` says why).
bool voc_info_next(VocInfo& info, VocBlockInfo& block);
// The seconds of sound as played, of the blocks walked so far.
double voc_info_seconds(const VocInfo& info);

} // namespace sound
