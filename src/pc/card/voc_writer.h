// Writes a recording as a version 1.10 voice file of 8-bit PCM type-1 blocks, keeping the file
// a complete voice file after every write: each block goes in behind the terminator, and only
// then does one byte turn the old terminator into the block's type. Whatever ends the program,
// the file holds every block written so far.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/card/byte_stream.h"

namespace pc::card {

struct VocWriter {
    ByteStream out;
    std::int64_t terminator = 0; // offset of the terminator byte
    std::uint8_t tc = 0;         // the rate's time constant
};

// Writes the header and the terminator at the start of the stream. Returns 0 or a voice error code.
std::uint16_t voc_write_start(VocWriter& writer, ByteStream out, std::uint32_t rate);
// Appends one block of unsigned 8-bit samples (at most 16 MB). Returns 0 or a voice error code;
// after an error the file still ends with its last complete block.
std::uint16_t voc_write_block(VocWriter& writer, const std::uint8_t* samples, std::size_t count);

} // namespace pc::card
