// DOS paths onto host paths and back.
#include "pc/dos/paths.h"

#include "pc/dos/drives.h"
#include "pc/dos/errors.h"
#include "pc/dos/internal.h"
#include "pc/dos/names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <utility>
#include <sys/stat.h>

namespace pc::dos {

namespace {

// Walks a typed DOS path name by name down the host's directories, and gives host entries their
// DOS names on the way back. resolve picks the drive, starts at its root or current directory and
// asks find_host_name for each name, collecting host spellings that HostPath::host joins into a
// path for host calls. Both directions build on list_host_dir and dos_names, so an alias shown for
// an entry also leads back to it while the directory stays the same. Nothing is cached here: each
// lookup reads the host anew.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool separator(char c) { return c == '\\' || c == '/'; }

} // namespace

// The four pieces put together give the path back: C:\DIR\A.B.VOC splits into C:, \DIR\, A.B and
// .VOC. The last dot decides, while . and .. stay whole names.
PathParts split_path(std::string_view path)
{
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    std::size_t slash = path.find_last_of("\\/");
    if (slash != std::string_view::npos) {
        parts.dir = path.substr(0, slash + 1);
        path.remove_prefix(slash + 1);
    }
    std::size_t dot = path.rfind('.');
    if (path == "." || path == ".." || dot == std::string_view::npos) {
        parts.name = path;
    } else {
        parts.name = path.substr(0, dot);
        parts.ext = path.substr(dot);
    }
    return parts;
}

namespace detail {

bool same_letters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

std::string join_host(const std::string& root, const std::vector<std::string>& parts)
{
    std::string path = root;
    for (const std::string& part : parts) {
        if (path.empty() || path.back() != '/') path += '/';
        path += part;
    }
    return path;
}

std::string HostPath::host() const { return join_host(root, parts); }

// Each part is looked up in its own parent folder, which above spells in host names, because an
// alias can depend on the neighbours there.
std::string dos_names_of(const HostPath& path)
{
    std::string text;
    std::vector<std::string> above;
    for (const std::string& part : path.parts) {
        if (!text.empty()) text += '\\';
        text += dos_name_in(join_host(path.root, above), part);
        above.push_back(part);
    }
    return text;
}

int list_host_dir(const std::string& dir, std::vector<std::string>& names, std::vector<unsigned char>* types)
{
    names.clear();
    std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), ::closedir);
    if (!handle) return -errno;
    // Name and type are sorted as a pair, so that both lists come out in the same order.
    std::vector<std::pair<std::string, unsigned char>> entries;
    while (const dirent* entry = ::readdir(handle.get())) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.emplace_back(name, entry->d_type);
    }
    std::sort(entries.begin(), entries.end());
    names.reserve(entries.size());
    for (auto& entry : entries) names.push_back(std::move(entry.first));
    if (types != nullptr) {
        types->clear();
        types->reserve(entries.size());
        for (const auto& entry : entries) types->push_back(entry.second);
    }
    return 0;
}

// Looks in three rounds: the name exactly as typed, then the DOS names, then the host names
// without regard to case. A lone Song.voc is found for song.voc through its DOS name SONG.VOC, and
// "My Long Song.voc" for "my long song.voc" in the last round.
std::string find_host_name(const std::string& dir, std::string_view typed)
{
    struct stat st{};
    if (::lstat(join_host(dir, {std::string(typed)}).c_str(), &st) == 0) return std::string(typed);
    std::vector<std::string> names;
    if (list_host_dir(dir, names) < 0) return "";
    std::vector<std::string> short_names = dos_names(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (same_letters(short_names[i], typed)) return names[i];
    for (const std::string& name : names)
        if (same_letters(name, typed)) return name;
    return "";
}

std::string dos_name_in(const std::string& dir, const std::string& host_name)
{
    std::vector<std::string> names;
    if (list_host_dir(dir, names) == 0) {
        auto at = std::find(names.begin(), names.end(), host_name);
        if (at != names.end()) return dos_names(names)[at - names.begin()];
    }
    std::string name = host_name;
    std::transform(name.begin(), name.end(), name.begin(), upper);
    return name;
}

int resolve(std::string_view path, LastName mode, Resolved& out, bool writing)
{
    out = Resolved{};
    if (path.find('\0') != std::string_view::npos) return -ERR_PATH_NOT_FOUND;
    if (path.empty() && mode != LastName::pattern) return -ERR_FILE_NOT_FOUND;
    int drive = CURRENT_DRIVE;
    if (path.size() >= 2 && path[1] == ':') {
        char letter = upper(path[0]);
        if (letter < 'A' || letter > 'Z') return -ERR_INVALID_DRIVE;
        drive = letter - 'A';
        path.remove_prefix(2);
    }
    if (drive == CURRENT_DRIVE) drive = current_drive();
    if (int r = ensure_ready(drive, writing); r < 0) return r;
    DriveState state;
    if (!drive_state(drive, state)) return -ERR_INVALID_DRIVE;

    out.path.drive = drive;
    out.path.root = state.root;
    std::vector<std::string>& parts = out.path.parts;
    // With GAMES as the current directory of drive C, C:X.VOC starts in GAMES and C:\X.VOC in the
    // root.
    if (path.empty() || !separator(path[0])) parts = state.cwd;

    std::vector<std::string_view> names;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = std::min(path.find_first_of("\\/", start), path.size());
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }

    // A pattern path that ends in a separator names a directory and no pattern.
    bool pattern_last = mode == LastName::pattern && !path.empty() && !separator(path.back());
    // Stays true when there is no name to look up, as for the root itself.
    out.found = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string_view name = names[i];
        bool last = i + 1 == names.size();
        if (last && pattern_last) {
            out.last = name;
            break;
        }
        if (name == ".") continue;
        if (name == "..") {
            // At the root, .. changes nothing, so it cannot climb out of the drive's folder.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        // Refused before the lookup, which would accept a host name that really holds * or ? as
        // typed.
        if (has_wildcards(name)) return last ? -ERR_FILE_NOT_FOUND : -ERR_PATH_NOT_FOUND;
        std::string host = find_host_name(out.path.host(), name);
        if (host.empty()) {
            if (!last) return -ERR_PATH_NOT_FOUND;
            if (mode == LastName::existing) return -ERR_FILE_NOT_FOUND;
            host = name;
            out.found = false;
        }
        parts.push_back(std::move(host));
        if (last) {
            out.last = name;
        } else {
            struct stat st{};
            // stat follows links, so a link to a directory may stand in the middle of a path.
            if (::stat(out.path.host().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -ERR_PATH_NOT_FOUND;
        }
    }
    return 0;
}

// Answers the positive number, which the callers here negate. The fallback adds what errno does
// not tell: EIO becomes 30 with ERR_READ_FAULT and 29 with ERR_WRITE_FAULT.
int dos_error(int errno_value, int fallback)
{
    switch (errno_value) {
    case ENOENT: return ERR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ERR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENXIO:
    case ENODEV:
    case EEXIST: return ERR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERR_INVALID_HANDLE;
    default: return fallback;
    }
}

} // namespace detail

// A last name that does not exist is no error: host then ends in the name as typed. A missing
// directory on the way is one.
int host_path(std::string_view dos_path, std::string& host)
{
    detail::Resolved found;
    if (int r = detail::resolve(dos_path, detail::LastName::maybe_new, found); r < 0) return r;
    host = found.path.host();
    return 0;
}

int dos_path_from_host(std::string_view host, std::string& dos_path)
{
    char real[PATH_MAX];
    detail::HostPath found;
    // realpath needs an existing entry and resolves links, which gives locate_host the link-free
    // path it expects.
    if (!::realpath(std::string(host).c_str(), real) || detail::locate_host(real, found) < 0)
        return -ERR_PATH_NOT_FOUND;
    dos_path = std::string(1, static_cast<char>('A' + found.drive)) + ":\\" + detail::dos_names_of(found);
    return 0;
}

} // namespace pc::dos
