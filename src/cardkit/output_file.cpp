/*
 * Takes an output from a name to a finished file through calls that share one OutputFile:
 * output_open settles where the bytes go, output_write sends them to its fd, and output_finish
 * renames the temporary file, copies the spool or ends a direct write. Whatever is not marked done
 * by then is undone by the destructor, so callers can return early on an error. Temporary paths
 * also stand in fixed global slots, filled under a mutex, from which the signal handler unlinks
 * them. Failures travel as text built from errno.
 */
#include "cardkit/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "cardkit/texts.h"

namespace cardkit {

volatile std::sig_atomic_t output_progress_shown = 0;
// The handler hands this to strlen and write, so it must point at a terminated string that
// outlives the run, such as a literal.
const char* volatile output_stop_message = "cardkit: stopped; nothing written\n";

namespace {

namespace fs = std::filesystem;

// The temporary files in the making, for the signal handler to remove: one a job that runs.
constexpr int temporary_slots = 64;
// Fixed storage, because a signal handler can neither allocate nor take temporary_lock, which the
// interrupted thread may hold. A path counts while its temporary_used entry is set. Batch
// rendering runs at most 64 jobs with one output each, which fits these slots.
char temporary_paths[temporary_slots][4096];
volatile std::sig_atomic_t temporary_used[temporary_slots];
std::mutex temporary_lock;

void say(const char* text)
{
    if (::write(2, text, std::strlen(text)) < 0) {
        // nothing more to be done in a signal handler
    }
}

// Removes the temporary files and ends the process by the signal, as it would have ended.
void on_stop_signal(int signal)
{
    for (int i = 0; i < temporary_slots; ++i)
        if (temporary_used[i])
            ::unlink(temporary_paths[i]);
    if (output_progress_shown)
        say("\r\033[K");
    say(output_stop_message);
    // The signal is blocked while its own handler runs, so this one stays pending and its default
    // action ends the process on return.
    std::raise(signal); // the handler was reset on entry
}

void catch_stop_signals()
{
    struct sigaction action{};
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// Creates the temporary file beside the target and lists it for the signal handler.
bool create_temporary(OutputFile& out)
{
    const fs::path target(out.target);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // In the target's own folder, since rename cannot cross file systems: out.wav becomes
    // ./.out.wav.XXXXXX.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    if (pattern.size() >= sizeof temporary_paths[0]) {
        errno = ENAMETOOLONG;
        return false;
    }
    const std::lock_guard<std::mutex> hold(temporary_lock);
    int slot = 0;
    while (slot < temporary_slots && temporary_used[slot])
        ++slot;
    if (slot == temporary_slots) {
        errno = EMFILE;
        return false;
    }
    std::memcpy(temporary_paths[slot], pattern.c_str(), pattern.size() + 1);
    // mkostemp replaces the X's in the slot itself, so the handler sees the real name. The slot is
    // marked used after that, once there is a file to remove.
    out.fd = ::mkostemp(temporary_paths[slot], O_CLOEXEC);
    if (out.fd < 0)
        return false;
    out.temporary = temporary_paths[slot];
    out.slot = slot;
    temporary_used[slot] = 1;
    ::fchmod(out.fd, out.mode);
    return true;
}

void release_slot(OutputFile& out)
{
    // output_finish and the destructor may both come here; the second call finds -1 and does
    // nothing.
    if (out.slot < 0)
        return;
    const std::lock_guard<std::mutex> hold(temporary_lock);
    temporary_used[out.slot] = 0;
    out.slot = -1;
}

// The name with its symbolic links followed to the file they lead to, which may not exist yet.
bool follow_links(const std::string& name, std::string& target)
{
    fs::path path(name);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) {
            target = path.string();
            return true;
        }
        const fs::path link = fs::read_symlink(path, error);
        if (error) {
            errno = error.value();
            return false;
        }
        // A relative link counts from the folder that holds it: a/b pointing to ../c leads to
        // a/../c.
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    errno = ELOOP;
    return false;
}

// True when the output and the input are one file: one device and inode, or one path.
bool same_file(const std::string& output, bool output_exists, const struct stat& output_st, const std::string& input)
{
    struct stat input_st{};
    if (output_exists) {
        const int got = input == "-" ? ::fstat(0, &input_st) : ::stat(input.c_str(), &input_st);
        return got == 0 && input_st.st_dev == output_st.st_dev && input_st.st_ino == output_st.st_ino &&
               !S_ISCHR(output_st.st_mode); // a terminal or /dev/null may well be both
    }
    std::error_code error;
    return input != "-" && fs::weakly_canonical(output, error) == fs::weakly_canonical(input, error);
}

bool write_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // A write may take fewer bytes than asked, so the loop moves on by what was taken. A
        // result of 0 sets no errno, so one is set for the message.
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the spool to the destination.
bool copy_spool(const OutputFile& out)
{
    char buffer[65536];
    for (std::int64_t at = 0;; ) {
        // pread takes its own offset, so the copy starts at byte 0 wherever the writer left the
        // file position. 100000 bytes come as 65536, then 34464, then 0, which ends it.
        const ssize_t n = ::pread(out.fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!write_all(out.destination, buffer, static_cast<std::size_t>(n)))
            return false;
        at += n;
    }
}

} // namespace

OutputFile::~OutputFile()
{
    if (fd >= 0 && fd != destination)
        ::close(fd);
    if (destination > 1)
        ::close(destination);
    // The file goes before its slot is released, so a signal in between still finds the path
    // listed.
    if (!done && !temporary.empty())
        ::unlink(temporary.c_str());
    if (!done && in_place && !existed)
        ::unlink(target.c_str());
    release_slot(*this);
}

int spool_file()
{
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder)
        folder = "/tmp";
    int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) { // no O_TMPFILE there
        std::string name = std::string(folder) + "/.cardkit-XXXXXX";
        // The name is unlinked at once; the open descriptor keeps the data until it is closed.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    return fd;
}

Spool::~Spool()
{
    if (fd >= 0)
        ::close(fd);
}

// errno must still be that of the failed call, so call this before anything that may change it.
std::string output_failure(const OutputFile& out) { return "cannot write " + shown_name(out.name) + ": " + std::strerror(errno); }

std::string output_open(OutputFile& out, const std::string& name, bool force, const std::vector<std::string>& inputs,
                        OutputAccess access)
{
    out.name = name;
    out.replace = force;
    const std::string shown = shown_name(name);
    struct stat st{};
    bool exists = false;
    if (name == "-") {
        out.through = true;
        exists = ::fstat(1, &st) == 0;
    } else {
        if (!follow_links(name, out.target))
            return "cannot write " + shown + ": " + std::strerror(errno);
        exists = ::stat(out.target.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode))
            return shown + " is a folder";
        out.existed = exists && S_ISREG(st.st_mode);
        out.through = exists && !out.existed;
        if (out.existed && !force)
            return shown + " exists (--force replaces it)";
    }
    // This comes before any open of the target, because the in_place open truncates an existing
    // file and would empty an input.
    for (const std::string& input : inputs)
        if (same_file(name == "-" ? "" : out.target, exists, st, input))
            return shown + " is one of the inputs; the output must be another file";

    if (out.through) {
        out.destination = name == "-" ? 1 : ::open(out.target.c_str(), O_WRONLY | O_CLOEXEC);
        if (out.destination < 0)
            return "cannot write " + shown + ": " + std::strerror(errno);
        if (access != OutputAccess::forward) { // a voice file's writer goes back and reads it back

            out.fd = spool_file();
            if (out.fd < 0)
                return "cannot make a spool file for " + shown + ": " + std::strerror(errno);
        } else {
            out.fd = out.destination;
            // Standard output may already be partway into a file, say at byte 100; a pipe has no
            // position, and lseek's -1 becomes 0.
            out.start = std::max<std::int64_t>(::lseek(out.destination, 0, SEEK_CUR), 0);
        }
        return "";
    }
    if (access == OutputAccess::in_place) {
        out.in_place = true;
        out.fd = ::open(out.target.c_str(), O_RDWR | O_CLOEXEC | (out.existed ? O_TRUNC : O_CREAT | O_EXCL), 0666);
        return out.fd < 0 ? "cannot create " + shown + ": " + std::strerror(errno) : "";
    }
    catch_stop_signals();
    // The process's umask, read once: reading it means setting it, which jobs running at once
    // must not see.
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    // A replaced file keeps its permission bits; a new one gets 0644 under a umask of 022.
    // create_temporary applies this, as mkostemp makes files 0600.
    out.mode = out.existed ? st.st_mode & 0777 : 0666 & ~mask;
    if (!create_temporary(out))
        return "cannot create " + shown + ": " + std::strerror(errno);
    return "";
}

std::string output_write(OutputFile& out, const void* data, std::size_t size)
{
    return write_all(out.fd, data, size) ? "" : output_failure(out);
}

bool output_rewritable(const OutputFile& out)
{
    struct stat st{};
    // If fcntl fails, its -1 has every bit set, O_APPEND among them, so the answer is false.
    return ::fstat(out.fd, &st) == 0 && S_ISREG(st.st_mode) && !(::fcntl(out.fd, F_GETFL) & O_APPEND);
}

std::string output_finish(OutputFile& out)
{
    if (out.through) {
        const bool copied = out.fd == out.destination || copy_spool(out);
        out.done = true;
        return copied ? "" : output_failure(out);
    }
    // Flushed before the rename, so that the final name is not given to data still waiting to be
    // written.
    const int closed = ::fsync(out.fd) == 0 ? ::close(out.fd) : -1;
    out.fd = -1;
    // Set whatever fsync and close returned: the destructor then leaves the recording where it is.
    if (out.in_place)
        out.done = true;
    if (closed != 0)
        return output_failure(out);
    if (out.in_place)
        return "";
    int moved = -1;
    if (out.existed || out.replace) {
        moved = ::rename(out.temporary.c_str(), out.target.c_str());
    } else {
        // Never over a file that appeared meanwhile; where the file system cannot promise
        // that, a last look has to do.
        moved = ::renameat2(AT_FDCWD, out.temporary.c_str(), AT_FDCWD, out.target.c_str(), RENAME_NOREPLACE);
        struct stat existing{};
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            moved = ::lstat(out.target.c_str(), &existing) == 0 ? -1 : ::rename(out.temporary.c_str(), out.target.c_str());
            if (moved != 0)
                errno = EEXIST;
        }
    }
    if (moved != 0)
        return output_failure(out);
    out.done = true;
    release_slot(out);
    return "";
}

} // namespace cardkit
