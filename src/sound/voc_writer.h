// Writes a voice file block by block (a recording: version 1.10, 8-bit PCM type-1 blocks),
// keeping it a complete voice file after every write: each block goes in behind the terminator,
// and only then does one byte turn the old terminator into the block's type. Whatever ends the
// program, the file holds every block written so far.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/byte_stream.h"

namespace sound {

struct VocWriter {
    ByteStream out;
    std::int64_t terminator = 0; // offset of the terminator byte
    std::uint8_t tc = 0;         // the rate's time constant
};

// Writes the header and the terminator at the start of the stream. Returns WRITE_OK or how
// writing failed.
WriteError voc_write_start(VocWriter& writer, ByteStream out, std::uint32_t rate);
// Appends one block of unsigned 8-bit samples (at most 16 MB). Returns WRITE_OK or how
// writing failed; after an error the file still ends with its last complete block.
WriteError voc_write_block(VocWriter& writer, const std::uint8_t* samples, std::size_t count);

// The same for any kind of voice file: the header of `version` (0x010A is 1.10, 0x0114 is 1.20),
WriteError voc_write_header(VocWriter& writer, ByteStream out, std::uint16_t version);
// and a block of any type: its fixed fields, then its data (together at most 16 MB).
WriteError voc_write_typed_block(VocWriter& writer, std::uint8_t type, const std::uint8_t* fields, std::size_t field_count,
                                 const std::uint8_t* data, std::size_t count);

} // namespace sound
