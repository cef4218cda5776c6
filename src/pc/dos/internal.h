// What the DOS modules share among themselves; not for callers above the DOS layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc::dos::detail {

// A drive as the map and the current directories have it at one moment.
struct DriveState {
    std::string root;             // the host folder; empty when the drive is not mapped
    std::vector<std::string> cwd; // the current directory: host names below the root
};

// The current drive, and one drive's state (false when out of range).
int current_drive();
bool drive_state(int drive, DriveState& state);
// 0 when the drive can be read; otherwise asks the critical-error handler and answers
// -ERR_NOT_READY unless a retry succeeds.
int ensure_ready(int drive, bool writing);

// A DOS path found on the host.
struct HostPath {
    int drive = 0;
    std::string root;               // the drive's host folder
    std::vector<std::string> parts; // host names below it
    std::string host() const;       // the absolute host path
};

// How resolve treats the last name of a path.
enum class LastName {
    existing,  // must exist
    maybe_new, // found if it exists, else kept as typed (found = false)
    pattern,   // not looked up: left out of parts and handed back in last
};
struct Resolved {
    HostPath path;
    std::string last; // the last name as typed
    bool found = false;
};
int resolve(std::string_view dos_path, LastName mode, Resolved& out, bool writing = false);

// The names in a host directory, sorted, without "." and "..". Answers 0 or -errno. With types,
// also each entry's type as the directory read tells it (a dirent DT_* value; DT_UNKNOWN where
// the file system does not say).
int list_host_dir(const std::string& dir, std::vector<std::string>& names,
                  std::vector<unsigned char>* types = nullptr);
// The host name in dir that a typed DOS name stands for, or "" when there is none.
std::string find_host_name(const std::string& dir, std::string_view typed);
// The DOS name of one host entry of dir (its upper-case self when dir cannot be read).
std::string dos_name_in(const std::string& dir, const std::string& host_name);
// ASCII letters compared without regard to case.
bool same_letters(std::string_view a, std::string_view b);
std::string join_host(const std::string& root, const std::vector<std::string>& parts);

// The drive and the host names below its folder of a real (link-free, absolute) host path;
// -ERR_PATH_NOT_FOUND when no drive holds it.
int locate_host(std::string_view real_path, HostPath& out);
// The DOS names of a host path's parts, joined by "\" ("HOME\ANN\MYSOUN~1").
std::string dos_names_of(const HostPath& path);

// The DOS error for a host errno value, fallback for those without a better match.
int dos_error(int errno_value, int fallback);

// A new file (a host path) that remove_unfinished_files takes away until it is released: once
// it has been renamed into place or deleted.
void mark_unfinished(const std::string& host);
void release_unfinished(const std::string& host);

} // namespace pc::dos::detail
