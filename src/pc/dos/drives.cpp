// The drive map, the current drive and the current directory of each drive.
#include "pc/dos/drives.h"

#include "pc/dos/errors.h"
#include "pc/dos/internal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pc::dos {

namespace {

// Keeps a table of 26 drives, each a host folder plus the names leading from it to the drive's
// current directory. The table is filled on first use from DOSDRIVES and the process's working
// directory; later changes go into the table first, and chdir then follows the current drive.
// table_mutex guards the table: the functions ending in _locked and loaded_table expect it to be
// held. It is not recursive, so code holding it must not call drive_state, current_drive or other
// functions that lock it. The critical-error handler sits in an atomic of its own and is called
// without the lock.
constexpr int DRIVE_A = 0, DRIVE_B = 1, DRIVE_C = 2;

// A letter at or past count does not exist for callers; one below it with an empty root exists but
// is not ready. current stays below count.
struct DriveTable {
    std::array<detail::DriveState, 26> drives;
    int count = 0;   // drives A: up to the last mapped one
    int current = 0;
    bool loaded = false;
};

std::mutex table_mutex;
DriveTable table;
std::atomic<CriticalErrorHandler> critical_handler{nullptr};

// A drive's folder as an absolute path without trailing "/", resolved through links where it
// exists, so that it compares with the working directory that getcwd reports.
std::string drive_folder(std::string_view text)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path{std::string(text)};
    // A relative folder is taken from the working directory at the time the map is read.
    if (path.is_relative()) path = fs::current_path(ec) / path;
    fs::path real = fs::canonical(path, ec);
    // canonical fails for a folder that does not exist, such as an absent medium. Then "." and
    // ".." are resolved by text alone, and the drive stays mapped but not ready until the folder
    // appears.
    std::string folder = ec ? path.lexically_normal().string() : real.string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// "C=/;D=/media/music": entries that are not a letter, "=" and a folder are passed over.
void read_drive_map(DriveTable& t, std::string_view map)
{
    while (!map.empty()) {
        std::size_t end = map.find(';');
        std::string_view entry = map.substr(0, end);
        // The entry is cut off before it is checked, so the continues below still move on to the
        // next one.
        map = end == std::string_view::npos ? std::string_view{} : map.substr(end + 1);
        if (entry.size() < 2 || entry[1] != '=') continue;
        char letter = entry[0];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z') continue;
        std::string_view folder = entry.substr(2);
        // An empty folder clears the root, which is how "C=" removes the preset drive. A later
        // entry for the same letter replaces an earlier one.
        t.drives[letter - 'A'].root = folder.empty() ? "" : drive_folder(folder);
    }
}

// True when the host path lies in the folder root (or is it).
bool within(std::string_view path, std::string_view root)
{
    // "/" needs its own case: the rule below wants a "/" right after the root, but in "/home" that
    // place holds 'h'.
    if (root == "/") return !path.empty() && path[0] == '/';
    // The check after the prefix keeps /media/music2 out of a drive mapped to /media/music.
    return path.substr(0, root.size()) == root && (path.size() == root.size() || path[root.size()] == '/');
}

// The host names of path below root (which holds it).
std::vector<std::string> parts_below(std::string_view root, std::string_view path)
{
    std::string_view rest = path.substr(root == "/" ? 0 : root.size());
    std::vector<std::string> parts;
    while (!rest.empty()) {
        std::size_t end = rest.find('/');
        // Empty pieces from leading or doubled slashes are dropped: below /media/music, "/a//b"
        // gives a and b.
        if (end != 0) parts.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return parts;
}

// The drive whose folder holds the host path most closely, or -1.
int drive_holding(const DriveTable& t, std::string_view path)
{
    int best = -1;
    for (int d = 0; d < 26; ++d) {
        const std::string& root = t.drives[d].root;
        // The longest root wins: with C=/ and D=/media/music, /media/music/x lies on D:. Of two
        // equal roots the lower letter stays.
        if (!root.empty() && within(path, root) && (best < 0 || root.size() > t.drives[best].root.size()))
            best = d;
    }
    return best;
}

std::string cwd_of_host()
{
    char buffer[PATH_MAX];
    // A failure gives an empty path, which lies in no root, so load_locked falls back to choosing
    // a drive itself.
    return ::getcwd(buffer, sizeof buffer) ? buffer : "";
}

void follow_locked(const DriveTable& t)
{
    const detail::DriveState& drive = t.drives[t.current];
    if (!drive.root.empty()) (void)::chdir(detail::join_host(drive.root, drive.cwd).c_str());
}

void load_locked()
{
    table = DriveTable{};
    // Set before DOSDRIVES is read, so that the map can replace or remove it.
    table.drives[DRIVE_C].root = std::string(1, '/'); // (a plain "/" trips a false GCC 12 warning)
    if (const char* map = std::getenv("DOSDRIVES")) read_drive_map(table, map);

    // Starting at B: makes A: and B: exist even when unmapped: with C: alone count is 3, and with
    // C: removed and nothing else mapped it is 2.
    int last = DRIVE_B;
    for (int d = 0; d < 26; ++d)
        if (!table.drives[d].root.empty()) last = std::max(last, d);
    table.count = last + 1;

    std::string cwd = cwd_of_host();
    int holder = drive_holding(table, cwd);
    if (holder >= 0) {
        table.current = holder;
        table.drives[holder].cwd = parts_below(table.drives[holder].root, cwd);
    } else {
        // The working directory lies on no drive: start at the root of the first hard disk.
        table.current = DRIVE_A;
        // If no letter from C: up is mapped, the current drive stays A:.
        for (int d = DRIVE_C; d < table.count; ++d)
            if (!table.drives[d].root.empty()) {
                table.current = d;
                break;
            }
        follow_locked(table);
    }
    table.loaded = true;
}

DriveTable& loaded_table()
{
    // Loading under the caller's lock means that two threads making their first call fill the
    // table once.
    if (!table.loaded) load_locked();
    return table;
}

bool folder_readable(const std::string& root)
{
    struct stat st{};
    // Listing a folder takes read permission and reaching its files takes search permission, so a
    // drive needs both to be ready.
    return !root.empty() && ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(root.c_str(), R_OK | X_OK) == 0;
}

} // namespace

namespace detail {

int current_drive()
{
    std::lock_guard lock(table_mutex);
    return loaded_table().current;
}

bool drive_state(int drive, DriveState& state)
{
    std::lock_guard lock(table_mutex);
    DriveTable& t = loaded_table();
    // The current drive is looked up under the same lock as its state, so a switch by another
    // thread cannot come between the two.
    if (drive == CURRENT_DRIVE) drive = t.current;
    if (drive < 0 || drive >= t.count) return false;
    // A copy goes out, so the caller can use it after the lock is released; it may be out of date
    // by then.
    state = t.drives[drive];
    return true;
}

int locate_host(std::string_view real_path, HostPath& out)
{
    std::lock_guard lock(table_mutex);
    DriveTable& t = loaded_table();
    // Roots were resolved through links where possible and are compared as text, so real_path
    // should be absolute and resolved the same way.
    int drive = drive_holding(t, real_path);
    if (drive < 0) return -ERR_PATH_NOT_FOUND;
    out = HostPath{drive, t.drives[drive].root, parts_below(t.drives[drive].root, real_path)};
    return 0;
}

int ensure_ready(int drive, bool writing)
{
    // Each pass reads the state and the handler anew, so a retry sees a folder that has since
    // become readable. Retries have no limit: the loop lasts as long as the handler answers
    // CRITICAL_RETRY and the drive is not ready.
    for (;;) {
        DriveState state;
        if (!drive_state(drive, state)) return -ERR_INVALID_DRIVE;
        if (folder_readable(state.root)) return 0;
        CriticalErrorHandler handler = critical_handler.load();
        if (!handler || handler(CriticalError{drive, ERR_NOT_READY, writing}) != CRITICAL_RETRY)
            return -ERR_NOT_READY;
    }
}

} // namespace detail

void start_dos()
{
    std::lock_guard lock(table_mutex);
    load_locked();
}

int get_current_drive() { return detail::current_drive(); }

int select_drive(int drive)
{
    std::lock_guard lock(table_mutex);
    DriveTable& t = loaded_table();
    // A number out of range changes nothing and still answers the count, so a caller learns
    // whether the switch took place from get_current_drive.
    if (drive >= 0 && drive < t.count && drive != t.current) {
        t.current = drive;
        follow_locked(t);
    }
    return t.count;
}

int get_current_directory(int drive, std::string& dir)
{
    if (drive == CURRENT_DRIVE) drive = detail::current_drive();
    detail::DriveState state;
    if (!detail::drive_state(drive, state)) return -ERR_INVALID_DRIVE;
    dir = detail::dos_names_of(detail::HostPath{drive, state.root, state.cwd});
    return 0;
}

int get_cwd(std::string& path)
{
    // Read once and passed on, so the letter and the directory belong to the same drive even if
    // another thread switches drives meanwhile.
    int drive = detail::current_drive();
    std::string dir;
    if (int r = get_current_directory(drive, dir); r < 0) return r;
    path = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
    return 0;
}

int change_directory(std::string_view path)
{
    if (path.empty()) return -ERR_PATH_NOT_FOUND;
    detail::Resolved found;
    // To a directory change, a missing last name is a missing path, so that one error is
    // translated and the others pass through.
    if (int r = detail::resolve(path, detail::LastName::existing, found); r < 0)
        return r == -ERR_FILE_NOT_FOUND ? -ERR_PATH_NOT_FOUND : r;
    struct stat st{};
    if (::stat(found.path.host().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -ERR_PATH_NOT_FOUND;

    // Locked only after the path has been resolved and checked, so slow file-system work does not
    // hold up other threads.
    std::lock_guard lock(table_mutex);
    DriveTable& t = loaded_table();
    t.drives[found.path.drive].cwd = found.path.parts;
    // Changing D: while C: is current updates only the table; the process moves there once D: is
    // selected.
    if (found.path.drive == t.current) follow_locked(t);
    return 0;
}

int get_free_space(int drive, DiskSpace& space)
{
    if (drive == CURRENT_DRIVE) drive = detail::current_drive();
    if (int r = detail::ensure_ready(drive, false); r < 0) return r;
    detail::DriveState state;
    struct statvfs fs{};
    // The drive may change after the readiness check, so failing here also answers not ready, this
    // time without asking the handler.
    if (!detail::drive_state(drive, state) || ::statvfs(state.root.c_str(), &fs) != 0) return -ERR_NOT_READY;

    constexpr std::uint64_t sector = 512;
    // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is zero.
    std::uint64_t block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    // A 4096-byte block gives 8 sectors per cluster. A block of 1 MiB would give 2048 and is held
    // to 128, a cluster of 65536 bytes; one under 512 bytes still gives 1.
    std::uint64_t per_cluster = std::clamp<std::uint64_t>(block / sector, 1, 128);
    std::uint64_t cluster = per_cluster * sector;
    space.bytes_per_sector = sector;
    space.sectors_per_cluster = static_cast<std::uint16_t>(per_cluster);
    // f_bavail counts what an unprivileged user may still fill, without the blocks reserved for
    // root.
    space.available_bytes = static_cast<std::uint64_t>(fs.f_bavail) * block;
    space.total_bytes = static_cast<std::uint64_t>(fs.f_blocks) * block;
    // With 4096-byte clusters 1 GiB is 262144 clusters and is reported as 65535, so a program
    // multiplying the 16-bit fields sees about 256 MiB.
    space.available_clusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(space.available_bytes / cluster, 0xFFFF));
    space.total_clusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(space.total_bytes / cluster, 0xFFFF));
    return 0;
}

std::uint16_t bios_equipment_word()
{
    // Only B: decides: the word is 0x21 without it and 0x61 with it, whether or not A: is mapped.
    bool two_diskettes;
    {
        std::lock_guard lock(table_mutex);
        two_diskettes = !loaded_table().drives[DRIVE_B].root.empty();
    }
    // Bit 0: diskette drives present; bits 4-5 = 10b: 80-column colour text.
    return static_cast<std::uint16_t>(0x0021 | ((two_diskettes ? 1 : 0) << 6));
}

CriticalErrorHandler set_critical_error_handler(CriticalErrorHandler handler)
{
    // The swap is one atomic step, so two threads installing handlers at once each get back the
    // one they really replaced.
    return critical_handler.exchange(handler);
}

} // namespace pc::dos
