// Byte streams and files by name over the host file system, for cardkit and the tests.
#include "pc/card/file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

namespace pc::card {

namespace {

// The descriptor itself travels in the context pointer, so a stream owns no memory; host_stream
// does the opposite cast.
int fd_of(void* context) { return static_cast<int>(reinterpret_cast<std::intptr_t>(context)); }

std::int64_t host_read(void* context, void* buffer, std::uint32_t count)
{
    for (;;) {
        const ssize_t n = ::read(fd_of(context), buffer, count);
        // A read cut short by a signal is tried again; 0 at the end of the file and -1 on other
        // errors go back as they are.
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

std::int64_t host_write(void* context, const void* buffer, std::uint32_t count)
{
    std::uint32_t done = 0;
    // One write may take only part of the bytes, so the loop goes on from done.
    while (done < count) {
        const ssize_t n = ::write(fd_of(context), static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ENOSPC)
            break; // a short count tells the caller the disk is full
        // Bytes already written by earlier turns are not reported here.
        if (n < 0)
            return -1;
        // Without this, a write that takes nothing would loop forever.
        if (n == 0)
            break;
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

std::int64_t host_read_at(void* context, void* buffer, std::uint32_t count, std::int64_t offset)
{
    for (;;) {
        // Unlike a seek and a read, pread leaves the file offset that host_read and host_write use
        // where it was.
        const ssize_t n = ::pread(fd_of(context), buffer, count, offset);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

std::int64_t host_seek(void* context, std::int64_t offset)
{
    return ::lseek(fd_of(context), offset, SEEK_SET);
}

bool host_open(const std::string& name, sound::ByteStream& stream, std::int64_t& length)
{
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    // A directory also opens for reading, so the kind is checked on the descriptor already open;
    // length and stream are set only after that.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    length = st.st_size;
    stream = host_stream(fd);
    return true;
}

bool host_create(const std::string& beside, std::string& name, sound::ByteStream& stream)
{
    // The new file goes in the target's own folder because rename, in host_replace, cannot cross
    // file systems.
    std::filesystem::path folder = std::filesystem::path(beside).parent_path();
    // A bare name such as "a.voc" has an empty parent path.
    if (folder.empty())
        folder = ".";
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        char base[32];
        std::snprintf(base, sizeof base, ".voxedit-%08x.tmp", static_cast<unsigned>(random()));
        name = (folder / base).string();
        // O_EXCL makes a taken name fail with EEXIST instead of opening that file; O_RDWR lets the
        // output be read back for measuring.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            stream = host_stream(fd);
            return true;
        }
        // Only a taken name is worth another random one; other errors would come back each time.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool host_close(const sound::ByteStream& stream) { return ::close(fd_of(stream.context)) == 0; }

// An existing file at the new name is replaced in one step.
bool host_replace(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

void host_remove(const std::string& name) { ::unlink(name.c_str()); }

} // namespace

// Compares device and inode, so links and different spellings of a path match; false when either
// file cannot be examined.
bool same_host_file(const std::string& a, const std::string& b)
{
    struct stat sa{};
    struct stat sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

sound::EditFiles host_edit_files()
{
    return sound::EditFiles{host_open, host_create, host_close, host_replace, host_remove, same_host_file};
}

sound::ByteStream host_stream(int fd)
{
    return sound::ByteStream{reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)), host_read, host_write, host_seek,
                             host_read_at};
}

} // namespace pc::card
