#include "pc/card/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace pc::card {

namespace {

int fd_of(void* context) { return static_cast<int>(reinterpret_cast<std::intptr_t>(context)); }

std::int64_t host_read(void* context, void* buffer, std::uint32_t count)
{
    for (;;) {
        const ssize_t n = ::read(fd_of(context), buffer, count);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

std::int64_t host_write(void* context, const void* buffer, std::uint32_t count)
{
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_of(context), static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ENOSPC)
            break; // a short count tells the caller the disk is full
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

std::int64_t host_seek(void* context, std::int64_t offset)
{
    return ::lseek(fd_of(context), offset, SEEK_SET);
}

std::int64_t memory_read(void* context, void* buffer, std::uint32_t count)
{
    auto& m = *static_cast<MemoryBytes*>(context);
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

ByteStream host_stream(int fd)
{
    return ByteStream{reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), host_read, host_write, host_seek};
}

ByteStream memory_stream(MemoryBytes& bytes)
{
    return ByteStream{&bytes, memory_read, nullptr, memory_seek};
}

} // namespace pc::card
