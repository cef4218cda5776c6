// Files by handle. The table maps handles to open host files; each open file has its own lock,
// so a long read on one handle (the card kit's audio thread) never holds up calls on others,
// and a handle closed while another thread still uses it stays valid until that call ends.
#include "pc/dos/files.h"

#include "pc/dos/errors.h"
#include "pc/dos/internal.h"
#include "pc/dos/names.h"
#include "pc/dos/paths.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pc::dos {

namespace {

// Carries out DOS-style file calls on host file descriptors. A path becomes a host path through
// detail::resolve, is opened, and its descriptor goes to add_handle, which puts it in the shared
// table and answers the handle. Reads, writes and seeks then fetch the entry through file_of and
// work under that file's own lock. handles_mutex is let go before a file's lock is taken, so the
// two are not held together. Delete and rename go by path and leave the table alone.
constexpr int FIRST_HANDLE = 5;
constexpr std::size_t MAX_OPEN_FILES = 250;

// Owns one descriptor, closed when the last shared_ptr to the entry goes. fd and access are set
// before add_handle publishes the entry and then stay as they are, so they may be read without the
// lock.
struct OpenFile {
    int fd = -1;
    std::uint8_t access = ACCESS_READ;
    // Held for a whole read, write or seek, because these share the descriptor's one position.
    std::mutex lock;
    ~OpenFile()
    {
        if (fd >= 0) ::close(fd);
    }
};

std::mutex handles_mutex;
// An empty pointer marks a closed handle whose slot add_handle may fill again. The vector never
// shrinks, so the other handles keep their index.
std::vector<std::shared_ptr<OpenFile>> handles; // index = handle - FIRST_HANDLE

// Answers a copy of the pointer, which keeps the file open for the caller even if close_file
// empties the slot meanwhile; null for a handle that is out of range or closed.
std::shared_ptr<OpenFile> file_of(int handle)
{
    std::lock_guard lock(handles_mutex);
    std::size_t at = static_cast<std::size_t>(handle - FIRST_HANDLE);
    return handle >= FIRST_HANDLE && at < handles.size() ? handles[at] : nullptr;
}

// Opens a host path that must be a regular file. Whatever else is there (a directory, FIFO,
// device or socket) is refused before it is opened, and again after, should it have been
// swapped in meanwhile; O_NONBLOCK keeps even that open from waiting.
int open_regular(const std::string& host, int flags, mode_t mode)
{
    struct stat st{};
    // A failing stat is no error yet: the file may be about to be created, and open reports the
    // other cases.
    if (::stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return -ERR_ACCESS_DENIED;
    int fd = ::open(host.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return -detail::dos_error(errno, ERR_ACCESS_DENIED);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -ERR_ACCESS_DENIED;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Takes over fd, also on failure. The lowest empty slot is reused before the table grows: with 5,
// 6 and 7 handed out and 6 closed, the next file gets 6.
int add_handle(int fd, std::uint8_t access)
{
    auto file = std::make_shared<OpenFile>();
    file->fd = fd;
    file->access = access;
    std::lock_guard lock(handles_mutex);
    for (std::size_t i = 0; i < handles.size(); ++i)
        if (!handles[i]) {
            handles[i] = std::move(file);
            return FIRST_HANDLE + static_cast<int>(i);
        }
    if (handles.size() == MAX_OPEN_FILES) return -ERR_TOO_MANY_OPEN_FILES; // file closes the fd
    handles.push_back(std::move(file));
    return FIRST_HANDLE + static_cast<int>(handles.size() - 1);
}

// A name that DOS could not create.
bool bad_new_name(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || has_wildcards(name)) return true;
    // The cast matters where char is signed: a byte such as 0xE9 would otherwise be negative and
    // count as a control character.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return true;
    return false;
}

// An existing regular file that may be changed, for delete and rename.
int writable_file(std::string_view path, detail::Resolved& found)
{
    if (int r = detail::resolve(path, detail::LastName::existing, found, true); r < 0) return r;
    struct stat st{};
    if (::lstat(found.path.host().c_str(), &st) != 0) return -detail::dos_error(errno, ERR_FILE_NOT_FOUND);
    // The host lets a read-only file be unlinked or renamed when its directory is writable, so the
    // file's own permission has to be checked here.
    if (!S_ISREG(st.st_mode) || ::access(found.path.host().c_str(), W_OK) != 0) return -ERR_ACCESS_DENIED;
    return 0;
}

} // namespace

int create_file(std::string_view path, std::uint16_t attributes)
{
    if (attributes & (ATTR_VOLUME | ATTR_DIRECTORY)) return -ERR_ACCESS_DENIED;
    detail::Resolved found;
    if (int r = detail::resolve(path, detail::LastName::maybe_new, found, true); r < 0) return r;
    if (!found.found && bad_new_name(found.last)) return -ERR_PATH_NOT_FOUND;
    // The mode counts just for a file that this call creates. Even with 0444 the descriptor opened
    // here can write; the mode applies to later opens.
    mode_t mode = (attributes & ATTR_READ_ONLY) ? 0444 : 0666;
    int fd = open_regular(found.path.host(), O_RDWR | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return fd;
    return add_handle(fd, ACCESS_READ_WRITE);
}

int open_file(std::string_view path, std::uint8_t access)
{
    access &= 7;
    if (access > ACCESS_READ_WRITE) return -ERR_INVALID_ACCESS;
    detail::Resolved found;
    if (int r = detail::resolve(path, detail::LastName::existing, found); r < 0) return r;
    return open_host_file(found.path.host(), access);
}

int open_host_file(const std::string& host, std::uint8_t access)
{
    access &= 7;
    if (access > ACCESS_READ_WRITE) return -ERR_INVALID_ACCESS;
    static constexpr int flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    int fd = open_regular(host, flags[access], 0);
    if (fd < 0) return fd;
    return add_handle(fd, access);
}

int close_file(int handle)
{
    // Declared outside the block so that a last reference is dropped, and the descriptor closed,
    // after handles_mutex is free again.
    std::shared_ptr<OpenFile> file;
    {
        std::lock_guard lock(handles_mutex);
        std::size_t at = static_cast<std::size_t>(handle - FIRST_HANDLE);
        if (handle < FIRST_HANDLE || at >= handles.size() || !handles[at]) return -ERR_INVALID_HANDLE;
        file = std::move(handles[at]);
    }
    return 0; // the host file closes when the last call using it ends
}

std::int64_t read_file(int handle, void* buffer, std::uint32_t count)
{
    std::shared_ptr<OpenFile> file = file_of(handle);
    if (!file) return -ERR_INVALID_HANDLE;
    if (file->access == ACCESS_WRITE) return -ERR_ACCESS_DENIED;
    std::lock_guard lock(file->lock);
    std::uint32_t done = 0;
    // One host read may bring less than asked: a request for 1000 bytes that gets 400 goes on at
    // offset 400 with 600 to go.
    while (done < count) {
        ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done ? done : -detail::dos_error(errno, ERR_READ_FAULT);
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

std::int64_t write_file(int handle, const void* buffer, std::uint32_t count)
{
    std::shared_ptr<OpenFile> file = file_of(handle);
    if (!file) return -ERR_INVALID_HANDLE;
    if (file->access == ACCESS_READ) return -ERR_ACCESS_DENIED;
    // The lock spans all rounds of the loop, so two writers on one handle do not mix their bytes.
    std::lock_guard lock(file->lock);
    std::uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) break; // disk full: a short count
        if (n < 0) return done ? done : -detail::dos_error(errno, ERR_WRITE_FAULT);
        done += static_cast<std::uint32_t>(n);
    }
    return done;
}

std::int64_t seek_file(int handle, std::int64_t offset, int whence)
{
    static constexpr int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    std::shared_ptr<OpenFile> file = file_of(handle);
    if (!file) return -ERR_INVALID_HANDLE;
    if (whence < SEEK_FROM_START || whence > SEEK_FROM_END) return -ERR_INVALID_FUNCTION;
    std::lock_guard lock(file->lock);
    off_t position = ::lseek(file->fd, static_cast<off_t>(offset), origins[whence]);
    return position < 0 ? -ERR_INVALID_FUNCTION : position;
}

std::int64_t file_length(int handle)
{
    std::shared_ptr<OpenFile> file = file_of(handle);
    if (!file) return -ERR_INVALID_HANDLE;
    struct stat st{};
    // fstat does not touch the position, so this needs no file lock and answers even during a long
    // read.
    if (::fstat(file->fd, &st) != 0) return -ERR_INVALID_HANDLE;
    return st.st_size;
}

int delete_file(std::string_view path)
{
    detail::Resolved found;
    if (int r = writable_file(path, found); r < 0) return r;
    if (::unlink(found.path.host().c_str()) != 0) return -detail::dos_error(errno, ERR_ACCESS_DENIED);
    detail::release_unfinished(found.path.host());
    return 0;
}

int rename_file(std::string_view from, std::string_view to, bool replace)
{
    detail::Resolved source;
    if (int r = writable_file(from, source); r < 0) return r;
    detail::Resolved target;
    if (int r = detail::resolve(to, detail::LastName::maybe_new, target, true); r < 0) return r;
    if (target.path.drive != source.path.drive) return -ERR_NOT_SAME_DEVICE;
    if (!target.found && bad_new_name(target.last)) return -ERR_PATH_NOT_FOUND;
    if (target.found) {
        struct stat st{};
        if (!replace || ::lstat(target.path.host().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return -ERR_ACCESS_DENIED;
    }
    // One drive's folder can span several host file systems, and a rename between them fails with
    // EXDEV.
    if (::rename(source.path.host().c_str(), target.path.host().c_str()) != 0)
        return errno == EXDEV ? -ERR_NOT_SAME_DEVICE : -detail::dos_error(errno, ERR_ACCESS_DENIED);
    detail::release_unfinished(source.path.host()); // complete now, and in its place
    return 0;
}

namespace {

// Tries random names until one is free, up to 100 times; path is set on success alone.
int create_unique(std::string_view dir, std::string& path, bool unfinished)
{
    std::string prefix(dir);
    // An empty dir and a bare "C:" get no separator, since one would turn the current directory
    // they stand for into the root.
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':')
        prefix += '\\';
    std::random_device random;
    for (int tries = 0; tries < 100; ++tries) {
        char name[16];
        // Eight hex digits and .TMP make 12 characters and the closing zero, which fits the buffer
        // and the 8.3 form.
        std::snprintf(name, sizeof name, "%08X.TMP", static_cast<unsigned>(random()));
        detail::Resolved found;
        if (int r = detail::resolve(prefix + name, detail::LastName::maybe_new, found, true); r < 0) return r;
        if (found.found) continue;
        const std::string host = found.path.host();
        // O_EXCL makes check and creation one step: if the name was taken since resolve looked,
        // the open fails with EEXIST and another name is tried.
        int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -detail::dos_error(errno, ERR_ACCESS_DENIED);
        if (unfinished) detail::mark_unfinished(host);
        int handle = add_handle(fd, ACCESS_READ_WRITE);
        if (handle < 0) {
            ::unlink(host.c_str());
            detail::release_unfinished(host);
            return handle;
        }
        std::string full;
        path = dos_path_from_host(host, full) == 0 ? full : prefix + name;
        return handle;
    }
    return -ERR_ACCESS_DENIED;
}

} // namespace

int create_unique_file(std::string_view dir, std::string& path)
{
    return create_unique(dir, path, false);
}

int create_unfinished_file(std::string_view dir, std::string& path)
{
    return create_unique(dir, path, true);
}

int create_scratch_file()
{
    const char* env = std::getenv("TMPDIR");
    const std::string folder = env && *env ? env : "/tmp";
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) { // a file system without unnamed files: a named one, unlinked at once
        // mkstemp replaces the six X in place, hence the writable string.
        std::string name = folder + "/voxscratch-XXXXXX";
        fd = ::mkstemp(name.data());
        if (fd < 0) return -detail::dos_error(errno, ERR_ACCESS_DENIED);
        ::unlink(name.c_str());
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    return add_handle(fd, ACCESS_READ_WRITE);
}

} // namespace pc::dos
