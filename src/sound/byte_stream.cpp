/*
 * Serves reads and seeks over a block of memory through the ByteStream callbacks; the stream keeps
 * a pointer to the caller's MemoryBytes, which must outlive it and whose position both callbacks
 * share.
 */
#include "sound/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace sound {

namespace {

std::int64_t memory_read(void* context, void* buffer, std::uint32_t count)
{
    auto& m = *static_cast<MemoryBytes*>(context);
    // A seek may leave the position past the end; the test then gives 0 bytes instead of letting
    // the subtraction wrap.
    const std::size_t n = std::min<std::size_t>(count, m.position < m.size ? m.size - m.position : 0);
    if (n != 0)
        std::memcpy(buffer, m.data + m.position, n);
    m.position += n;
    return static_cast<std::int64_t>(n);
}

std::int64_t memory_seek(void* context, std::int64_t offset)
{
    auto& m = *static_cast<MemoryBytes*>(context);
    if (offset < 0)
        return -1;
    m.position = static_cast<std::size_t>(offset);
    return offset;
}

} // namespace

ByteStream memory_stream(MemoryBytes& bytes)
{
    return ByteStream{&bytes, memory_read, nullptr, memory_seek};
}

} // namespace sound
