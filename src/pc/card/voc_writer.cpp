/*
 * Builds a voice file by appending blocks, with VocWriter holding the offset where the next one
 * goes. voc_write_start must come first, as it sets that offset and the time constant used by
 * every block. Both functions write through put, which seeks before each write and turns failures
 * into voice error codes.
 */
#include "pc/card/voc_writer.h"

#include <vector>

#include "pc/card/voc_reader.h"
#include "pc/card/voice_driver.h"

namespace pc::card {

namespace {

std::uint16_t put(const ByteStream& out, std::int64_t offset, const std::uint8_t* bytes, std::size_t count)
{
    if (out.seek(out.context, offset) != offset)
        return VOICE_SEEK;
    const std::int64_t n = out.write(out.context, bytes, static_cast<std::uint32_t>(count));
    if (n < 0)
        return VOICE_WRITE;
    // A short write without an error is taken as a full disk.
    if (static_cast<std::size_t>(n) < count)
        return VOICE_DISK_FULL;
    return VOICE_NO_ERROR;
}

} // namespace

std::uint16_t voc_write_start(VocWriter& writer, ByteStream out, std::uint32_t rate)
{
    writer = VocWriter{out, 26, voc_tc_from_rate(rate)};
    static const std::uint8_t header[27] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c', 'e',
                                            ' ', 'F', 'i', 'l', 'e', 0x1A, 26, 0, 0x0A, 0x01, 0x29, 0x11, 0};
    return put(out, 0, header, sizeof header);
}

std::uint16_t voc_write_block(VocWriter& writer, const std::uint8_t* samples, std::size_t count)
{
    if (count == 0)
        return VOICE_NO_ERROR;
    // The stored length counts the time constant and the pack byte as well as the samples, and has
    // 24 bits.
    const std::size_t length = count + 2;
    std::vector<std::uint8_t> block;
    block.reserve(count + 6);
    block.push_back(static_cast<std::uint8_t>(length));
    block.push_back(static_cast<std::uint8_t>(length >> 8));
    block.push_back(static_cast<std::uint8_t>(length >> 16));
    block.push_back(writer.tc);
    block.push_back(0); // 8-bit PCM
    block.insert(block.end(), samples, samples + count);
    block.push_back(0); // the new terminator
    if (const std::uint16_t error = put(writer.out, writer.terminator + 1, block.data(), block.size()))
        return error;
    static const std::uint8_t sound_block = 1;
    if (const std::uint16_t error = put(writer.out, writer.terminator, &sound_block, 1))
        return error;
    // Moves only after both writes succeed, so a retry overwrites the failed block. With 1102
    // samples at 26, the block has 1108 bytes and the new terminator is at 1134.
    writer.terminator += static_cast<std::int64_t>(block.size());
    return VOICE_NO_ERROR;
}

} // namespace pc::card
