// A voice file written block by block through a buffer, for the editing jobs. A block's
// length is filled in when it closes, so that a block can be begun before its length is known;
// a full sound block goes on in a type-2 block. The header's version, written last, is the
// lowest that holds the blocks written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sound/byte_stream.h"

namespace sound {

struct VocOut {
    ByteStream stream;
    std::vector<std::uint8_t> buffer;
    std::int64_t buffered_at = 0;   // file offset of buffer[0]; after out_finish, the file's length
    std::int64_t stream_at = -1;    // where the stream stands after the last write
    std::int64_t block_at = -1;     // the open block's type byte; -1 while none is open
    std::uint32_t block_length = 0; // the bytes of the open block after its length field
    bool type9 = false;             // a type-9 block was written: the file needs version 1.20
    WriteError error = WRITE_OK;    // the first failure (disk full, write, seek)
};

// The header; version 1.10 until out_finish says otherwise.
void out_start(VocOut& out, ByteStream stream);
// Opens a block whose data starts with `count` bytes of fields (at most 12), closing the one open.
void out_open_block(VocOut& out, std::uint8_t type, const std::uint8_t* fields, std::size_t count);
// Data into the open block.
void out_data(VocOut& out, const std::uint8_t* bytes, std::size_t count);
// Fills in the open block's length.
void out_close_block(VocOut& out);
// A whole small block.
void out_block(VocOut& out, std::uint8_t type, std::initializer_list<std::uint8_t> fields);
// The terminator, everything written, and the version.
void out_finish(VocOut& out);

} // namespace sound
