// The files of a folder, for the commands that take folders (info, extract): every
// regular file in it in the order of its name (bytewise), and with `recursive` those of its
// sub-folders too, depth first: a sub-folder is walked where its name falls among the files.
// Symbolic links are followed, but no folder is entered twice in one walk (by device and inode),
// so a link loop or a link back up ends. FIFOs, sockets and devices are passed over unopened: a
// walk never waits for a writer. Each folder's names are read once and held only while that
// folder is walked, one folder's names a level, and each file is opened once and handed on open.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace cardkit {

struct FolderWalk {
    // A regular file, open for reading at its start; the fd is the callee's to close. `path` is
    // the folder's name as given, then the names inside it, joined by "/".
    std::function<void(const std::string& path, int fd)> file;
    // An entry that cannot be walked, a line for a message: "cannot open FILE: reason" (a
    // dangling link among them) or "cannot read FOLDER: reason". The walk goes on.
    std::function<void(const std::string& problem)> problem;
    // Folders not to walk into (by device and inode): where a command writes what it finds.
    std::set<std::pair<dev_t, ino_t>> never_enter;
};

// Walks the folder `folder` (a host path; a link to a folder is followed).
void walk_folder(const std::string& folder, bool recursive, const FolderWalk& calls);

} // namespace cardkit
