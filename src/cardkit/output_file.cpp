/*
 * Writes a file under a hidden temporary name in the target's folder and renames it over the
 * target once complete, so that a run that fails midway leaves the target as it was. The calls go
 * output_create, output_write, output_put_in_place; each returns false on failure, with the reason
 * in errno. An OutputFile destroyed before it is done removes its temporary file. A stop signal
 * runs no destructors, so the name is also kept in one static buffer for the handler, which allows
 * one unfinished file at a time.
 */
#include "cardkit/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cardkit {

volatile std::sig_atomic_t output_progress_shown = 0;

namespace {

// The temporary file, for the signal handler to remove.
char temporary_path[4096];

void say(const char* text)
{
    if (::write(2, text, std::strlen(text)) < 0) {
        // nothing more to be done in a signal handler
    }
}

// Removes the temporary file and ends the process by the signal, as it would have ended.
void on_stop_signal(int signal)
{
    if (temporary_path[0] != '\0')
        ::unlink(temporary_path);
    if (output_progress_shown)
        say("\r\033[K");
    say("cardkit: stopped; nothing written\n");
    // The signal is blocked while its handler runs, so this one stays pending and ends the process
    // when the handler returns.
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

} // namespace

OutputFile::~OutputFile()
{
    if (fd >= 0)
        ::close(fd);
    if (!done && !temporary.empty()) {
        ::unlink(temporary.c_str());
        temporary_path[0] = '\0';
    }
}

std::string output_refusal(const std::string& path, bool force)
{
    struct stat existing{};
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    if (::lstat(path.c_str(), &existing) != 0)
        return "";
    if (S_ISDIR(existing.st_mode))
        return path + " is a folder";
    return force ? "" : path + " exists (--force replaces it)";
}

bool output_create(OutputFile& out)
{
    catch_stop_signals();
    const std::filesystem::path target(out.path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // For out/song.cmf the pattern is out/.song.cmf.XXXXXX; sharing the folder keeps the later
    // rename within one file system.
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    if (pattern.size() >= sizeof temporary_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(temporary_path, pattern.c_str(), pattern.size() + 1);
    out.fd = ::mkostemp(temporary_path, O_CLOEXEC);
    if (out.fd < 0) {
        temporary_path[0] = '\0';
        return false;
    }
    out.temporary = temporary_path;
    // mkstemp makes the file private; a finished file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(out.fd, 0666 & ~mask);
    return true;
}

bool output_write(OutputFile& out, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    // write may take only part of the data, so the loop goes on from where it stopped.
    while (size > 0) {
        const ssize_t n = ::write(out.fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, and callers print it.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool output_put_in_place(OutputFile& out, bool force)
{
    const int closed = ::fsync(out.fd) == 0 ? ::close(out.fd) : -1;
    out.fd = -1;
    if (closed != 0)
        return false;
    int moved = -1;
    if (force) {
        moved = ::rename(out.temporary.c_str(), out.path.c_str());
    } else {
        // The target may have appeared since output_refusal looked; RENAME_NOREPLACE makes the
        // kernel check and move in one step.
        moved = ::renameat2(AT_FDCWD, out.temporary.c_str(), AT_FDCWD, out.path.c_str(), RENAME_NOREPLACE);
        struct stat existing{};
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            moved = ::lstat(out.path.c_str(), &existing) == 0 ? -1 : ::rename(out.temporary.c_str(), out.path.c_str());
            if (moved != 0)
                errno = EEXIST;
        }
    }
    if (moved != 0)
        return false;
    out.done = true;
    temporary_path[0] = '\0';
    return true;
}

} // namespace cardkit
