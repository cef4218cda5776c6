#include "cardkit/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "cardkit/texts.h"

namespace cardkit {

namespace {

struct Entry {
    std::string name;
    unsigned char type; // the folder's d_type: DT_UNKNOWN where it does not tell
    bool operator<(const Entry& other) const { return name < other.name; } // bytewise, as unsigned chars
};

// One walk: what it was asked, and the folders it has entered.
struct Walk {
    bool recursive;
    const FolderWalk& calls;
    std::set<std::pair<dev_t, ino_t>> entered;
};

void problem(const Walk& w, const char* what, const std::string& path)
{
    w.calls.problem(std::string(what) + " " + shown_name(path) + ": " + std::strerror(errno));
}

void walk_open_folder(Walk& w, int fd, const std::string& path);

// One entry of the folder open at `folder`.
void visit(Walk& w, int folder, const std::string& path, const Entry& entry)
{
    mode_t kind = 0;
    switch (entry.type) {
    case DT_REG: kind = S_IFREG; break;
    case DT_DIR: kind = S_IFDIR; break;
    case DT_LNK:
    case DT_UNKNOWN: {
        struct stat st{};
        if (::fstatat(folder, entry.name.c_str(), &st, 0) != 0) {
            problem(w, "cannot open", path); // a dangling link, a link loop, a name gone meanwhile
            return;
        }
        kind = st.st_mode & S_IFMT;
        break;
    }
    default: return; // a FIFO, a socket, a device
    }
    if (kind == S_IFDIR) {
        if (!w.recursive)
            return;
        const int fd = ::openat(folder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            problem(w, "cannot read", path);
        else
            walk_open_folder(w, fd, path);
        return;
    }
    if (kind != S_IFREG)
        return;
    // Not blocking, in case the name has become a FIFO since it was listed; checked again once
    // open.
    const int fd = ::openat(folder, entry.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        problem(w, "cannot open", path);
        return;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    w.calls.file(path, fd);
}

// Walks the folder open at `fd`, which it closes.
void walk_open_folder(Walk& w, int fd, const std::string& path)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        problem(w, "cannot read", path);
        ::close(fd);
        return;
    }
    if (!w.entered.emplace(st.st_dev, st.st_ino).second) {
        ::close(fd);
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        problem(w, "cannot read", path);
        ::close(fd);
        return;
    }
    std::vector<Entry> entries;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e) {
            // What was read before a failure is still walked.
            if (errno != 0)
                problem(w, "cannot read", path);
            break;
        }
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            entries.push_back({e->d_name, e->d_type});
    }
    std::sort(entries.begin(), entries.end());
    const std::string lead = path.empty() || path.back() == '/' ? path : path + "/";
    for (const Entry& entry : entries)
        visit(w, ::dirfd(dir), lead + entry.name, entry);
    ::closedir(dir);
}

} // namespace

void walk_folder(const std::string& folder, bool recursive, const FolderWalk& calls)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        calls.problem("cannot read " + shown_name(folder) + ": " + std::strerror(errno));
        return;
    }
    Walk w{recursive, calls, calls.never_enter};
    walk_open_folder(w, fd, folder);
}

} // namespace cardkit
