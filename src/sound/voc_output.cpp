/*
 * Gathers blocks in a 64 KB buffer and writes them out in order, going back for two things: a
 * block's length, known when it closes, and the version words in the header. Calls run from
 * out_start through the blocks to out_finish. The next byte's place in the file is buffered_at
 * plus the buffer's size. The first error stays in VocOut and turns later writes into nothing, so
 * a caller can look at it once at the end.
 */
#include "sound/voc_output.h"

#include <algorithm>

#include "sound/voc_reader.h"

namespace sound {

namespace {

constexpr std::size_t buffer_size = 1 << 16;
constexpr std::uint32_t largest_block = 0xFFFFFF;

void out_write_at(VocOut& o, std::int64_t offset, const std::uint8_t* bytes, std::size_t count)
{
    if (o.error != WRITE_OK || count == 0)
        return;
    // Writes that follow one another need no seek; stream_at is -1 at the start and after a short
    // or failed write, which forces one.
    if (offset != o.stream_at && o.stream.seek(o.stream.context, offset) != offset) {
        o.error = WRITE_SEEK_FAILED;
        return;
    }
    const std::int64_t n = o.stream.write(o.stream.context, bytes, static_cast<std::uint32_t>(count));
    o.stream_at = n == static_cast<std::int64_t>(count) ? offset + n : -1;
    if (n < 0)
        o.error = WRITE_FAILED;
    else if (static_cast<std::size_t>(n) < count)
        o.error = WRITE_DISK_FULL;
}

void out_flush(VocOut& o)
{
    out_write_at(o, o.buffered_at, o.buffer.data(), o.buffer.size());
    o.buffered_at += static_cast<std::int64_t>(o.buffer.size());
    o.buffer.clear();
}

void out_put(VocOut& o, const std::uint8_t* bytes, std::size_t count)
{
    // Only with an empty buffer: bytes still waiting there belong before this piece in the file.
    if (o.buffer.empty() && count >= buffer_size) { // a large piece goes straight to the file
        out_write_at(o, o.buffered_at, bytes, count);
        o.buffered_at += static_cast<std::int64_t>(count);
        return;
    }
    o.buffer.insert(o.buffer.end(), bytes, bytes + count);
    if (o.buffer.size() >= buffer_size)
        out_flush(o);
}

} // namespace

void out_close_block(VocOut& o)
{
    if (o.block_at < 0)
        return;
    const std::uint32_t n = o.block_length;
    const std::uint8_t length[3] = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                    static_cast<std::uint8_t>(n >> 16)};
    // A block's head goes into the buffer whole, so it is either all there or all written.
    if (o.block_at >= o.buffered_at) {
        // Length 300 is stored as 2C 01 00, just after the type byte.
        std::copy_n(length, 3, o.buffer.begin() + (o.block_at + 1 - o.buffered_at));
    } else {
        out_flush(o);
        out_write_at(o, o.block_at + 1, length, 3);
    }
    o.block_at = -1;
}

// Opens a block whose data starts with `count` bytes of fields.
void out_open_block(VocOut& o, std::uint8_t type, const std::uint8_t* fields, std::size_t count)
{
    out_close_block(o);
    // Taken before out_put, which may flush and so move buffered_at past the head.
    o.block_at = o.buffered_at + static_cast<std::int64_t>(o.buffer.size());
    std::uint8_t head[16] = {type, 0, 0, 0};
    std::copy_n(fields, count, head + 4);
    out_put(o, head, 4 + count);
    o.block_length = static_cast<std::uint32_t>(count);
    o.type9 = o.type9 || type == 9;
}

// Data into the open block; a full sound block goes on in a type-2 block.
void out_data(VocOut& o, const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        // Tested while data is still in hand, so a block filled exactly gets no empty type-2 block
        // after it: 16,777,220 bytes become 16,777,215 and 5.
        if (o.block_length == largest_block)
            out_open_block(o, 2, nullptr, 0);
        const std::size_t n = std::min<std::size_t>(count, largest_block - o.block_length);
        out_put(o, bytes, n);
        o.block_length += static_cast<std::uint32_t>(n);
        bytes += n;
        count -= n;
    }
}

void out_block(VocOut& o, std::uint8_t type, std::initializer_list<std::uint8_t> fields)
{
    out_open_block(o, type, fields.begin(), fields.size());
    out_close_block(o);
}

void out_start(VocOut& o, ByteStream stream)
{
    o = VocOut{};
    o.stream = stream;
    static const std::uint8_t header[26] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
                                            'e', ' ', 'F', 'i', 'l', 'e', 0x1A, 26, 0, 0x0A, 0x01, 0x29, 0x11};
    out_put(o, header, sizeof header);
}

// The terminator, and the lowest version that holds the blocks written.
void out_finish(VocOut& o)
{
    out_close_block(o);
    const std::uint8_t terminator = 0;
    out_put(o, &terminator, 1);
    out_flush(o);
    const std::uint16_t version = o.type9 ? 0x0114 : 0x010A;
    const std::uint16_t check = voc_check_word(version);
    const std::uint8_t words[4] = {static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8),
                                   static_cast<std::uint8_t>(check), static_cast<std::uint8_t>(check >> 8)};
    // Comes after the flush: a short file's header waits in the buffer until then and would
    // overwrite these words with version 1.10.
    out_write_at(o, 22, words, 4);
}

} // namespace sound
