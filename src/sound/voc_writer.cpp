/*
 * Each block is built in memory and written in two steps through put, which reports the first
 * failure. The writer's terminator offset is the only position kept between calls, and it moves on
 * only after both steps succeed. The header must come first, since it sets that offset.
 */
#include "sound/voc_writer.h"

#include <vector>

#include "sound/voc_reader.h"

namespace sound {

namespace {

WriteError put(const ByteStream& out, std::int64_t offset, const std::uint8_t* bytes, std::size_t count)
{
    if (out.seek(out.context, offset) != offset)
        return WRITE_SEEK_FAILED;
    const std::int64_t n = out.write(out.context, bytes, static_cast<std::uint32_t>(count));
    if (n < 0)
        return WRITE_FAILED;
    // A short write counts as a full disk, even though some bytes went out.
    if (static_cast<std::size_t>(n) < count)
        return WRITE_DISK_FULL;
    return WRITE_OK;
}

} // namespace

WriteError voc_write_header(VocWriter& writer, ByteStream out, std::uint16_t version)
{
    // Offset 26 is the last of the 27 header bytes, the 0 that ends an empty file.
    writer = VocWriter{out, 26, 0};
    const std::uint16_t check = voc_check_word(version);
    const std::uint8_t header[27] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c', 'e', ' ', 'F', 'i', 'l',
                                     'e', 0x1A, 26, 0, static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8),
                                     static_cast<std::uint8_t>(check), static_cast<std::uint8_t>(check >> 8), 0};
    return put(out, 0, header, sizeof header);
}

WriteError voc_write_typed_block(VocWriter& writer, std::uint8_t type, const std::uint8_t* fields, std::size_t field_count,
                                 const std::uint8_t* data, std::size_t count)
{
    const std::size_t length = field_count + count;
    std::vector<std::uint8_t> block;
    block.reserve(length + 4);
    // The length is three bytes, low first, and leaves out the type byte and itself: 2 fields and
    // 1000 samples give 1002, stored as EA 03 00.
    block.push_back(static_cast<std::uint8_t>(length));
    block.push_back(static_cast<std::uint8_t>(length >> 8));
    block.push_back(static_cast<std::uint8_t>(length >> 16));
    block.insert(block.end(), fields, fields + field_count);
    block.insert(block.end(), data, data + count);
    block.push_back(0); // the new terminator
    if (const WriteError error = put(writer.out, writer.terminator + 1, block.data(), block.size()))
        return error;
    // If the write above failed, the old terminator still stands and the next call writes over the
    // same place.
    if (const WriteError error = put(writer.out, writer.terminator, &type, 1))
        return error;
    // With length 1002 the block is 1006 bytes, so the offset goes from 26 to 1032, the new
    // terminator.
    writer.terminator += static_cast<std::int64_t>(block.size());
    return WRITE_OK;
}

WriteError voc_write_start(VocWriter& writer, ByteStream out, std::uint32_t rate)
{
    const WriteError error = voc_write_header(writer, out, 0x010A);
    // Set after the header call, which resets the whole writer.
    writer.tc = voc_tc_from_rate(rate);
    return error;
}

WriteError voc_write_block(VocWriter& writer, const std::uint8_t* samples, std::size_t count)
{
    if (count == 0)
        return WRITE_OK;
    const std::uint8_t fields[2] = {writer.tc, 0}; // 8-bit PCM
    return voc_write_typed_block(writer, 1, fields, sizeof fields, samples, count);
}

} // namespace sound
