/*
 * Puts host file descriptors and memory blocks behind the same stream of three calls, and hands
 * out the host's file operations as a table of functions. A host stream carries its descriptor
 * inside the context pointer, while a memory stream points at the caller's MemoryBytes, whose
 * position its calls move. Streams own neither: the descriptor stays open until it is closed, and
 * the MemoryBytes must outlive its stream. host_create puts its file in the folder of the path it
 * is given, so host_replace can rename it onto that path within one file system.
 */
#include "pc/card/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "pc/card/voc_edit.h"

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
        // One call may take only part of the buffer, so each pass sends the rest: with 10 bytes
        // asked and 4 taken, the next writes 6 from offset 4.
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
    // A seek may leave the position past the end; testing first keeps the unsigned subtraction
    // from wrapping, and the read gives 0. With size 10 and position 8, a request for 5 gives 2.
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

bool host_open(const std::string& name, ByteStream& stream, std::int64_t& length)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    length = st.st_size;
    stream = host_stream(fd);
    return true;
}

bool host_create(const std::string& beside, std::string& name, ByteStream& stream)
{
    std::filesystem::path folder = std::filesystem::path(beside).parent_path();
    if (folder.empty())
        folder = ".";
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        char base[32];
        std::snprintf(base, sizeof base, ".voxedit-%08x.tmp", static_cast<unsigned>(random()));
        name = (folder / base).string();
        // O_EXCL refuses a name that exists, so no other file is opened by mistake. Only that
        // clash earns another random name.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            stream = host_stream(fd);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool host_close(const ByteStream& stream) { return ::close(fd_of(stream.context)) == 0; }

bool host_replace(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

void host_remove(const std::string& name) { ::unlink(name.c_str()); }

} // namespace

bool same_host_file(const std::string& a, const std::string& b)
{
    struct stat sa{};
    struct stat sb{};
    // Device and inode together identify a file, so links and differently spelled paths match.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

EditFiles host_edit_files()
{
    return EditFiles{host_open, host_create, host_close, host_replace, host_remove, same_host_file};
}

ByteStream host_stream(int fd)
{
    return ByteStream{reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), host_read, host_write, host_seek};
}

ByteStream memory_stream(MemoryBytes& bytes)
{
    return ByteStream{&bytes, memory_read, nullptr, memory_seek};
}

} // namespace pc::card
