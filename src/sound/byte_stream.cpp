/*
 * Serves reads from a block of memory, or from a window on another stream, through the function
 * pointers of a ByteStream. The context is the address of the caller's MemoryBytes or StreamView,
 * so that object must outlive the stream. Streams made from one MemoryBytes share its position.
 */
#include "sound/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace sound {

namespace {

std::int64_t memory_read(void* context, void* buffer, std::uint32_t count)
{
    auto& m = *static_cast<MemoryBytes*>(context);
    // A seek may leave the position past the end; the comparison keeps the subtraction from
    // wrapping and makes such a read return 0. With size 10 and position 8, a request for 5 gives
    // 2.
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

std::int64_t memory_read_at(void* context, void* buffer, std::uint32_t count, std::int64_t offset)
{
    const auto& m = *static_cast<const MemoryBytes*>(context);
    if (offset < 0)
        return -1;
    const auto at = static_cast<std::uint64_t>(offset);
    const std::size_t n = at < m.size ? std::min<std::size_t>(count, m.size - static_cast<std::size_t>(at)) : 0;
    if (n != 0)
        std::memcpy(buffer, m.data + at, n);
    return static_cast<std::int64_t>(n);
}

std::int64_t view_read_at(void* context, void* buffer, std::uint32_t count, std::int64_t offset)
{
    const auto& view = *static_cast<const StreamView*>(context);
    // With origin 100, offset 20 reads the inner stream at 120. A negative offset is refused
    // before the origin could turn it into a valid place ahead of the view.
    return offset < 0 ? -1 : view.in.read_at(view.in.context, buffer, count, view.origin + offset);
}

} // namespace

ByteStream memory_stream(MemoryBytes& bytes)
{
    return ByteStream{&bytes, memory_read, nullptr, memory_seek};
}

ByteStream memory_stream_with_read_at(MemoryBytes& bytes)
{
    return ByteStream{&bytes, memory_read, nullptr, memory_seek, memory_read_at};
}

ByteStream view_stream(StreamView& view)
{
    ByteStream stream;
    stream.context = &view;
    stream.read_at = view_read_at;
    return stream;
}

} // namespace sound
