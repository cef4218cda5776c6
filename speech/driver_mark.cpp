/*
 * Keeps one yes-or-no fact between separate processes as an empty file: load_driver creates it,
 * driver_loaded looks for it and remove_driver unlinks it. Nothing is cached, so each call asks
 * the file system afresh.
 */
#include "driver_mark.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace speech {

std::string mark_path()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0')
        return std::string(runtime) + "/voxbench-sbtalker";
    return "/tmp/voxbench-sbtalker-" + std::to_string(::getuid());
}

bool driver_loaded()
{
    struct stat st {};
    // Only a plain file of this user's counts, never a link someone else put there.
    return ::lstat(mark_path().c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid();
}

bool load_driver(std::string& error)
{
    if (driver_loaded())
        return true;
    const int fd = ::open(mark_path().c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    // O_CREAT without O_EXCL also opens a file that already exists, so a successful open does not
    // show whose it is.
    if (!driver_loaded()) {
        error = "the mark " + mark_path() + " belongs to someone else";
        return false;
    }
    return true;
}

void remove_driver()
{
    if (driver_loaded())
        ::unlink(mark_path().c_str());
}

} // namespace speech
