// Directory search over host directories.
#include "pc/dos/search.h"

#include "pc/dos/errors.h"
#include "pc/dos/files.h"
#include "pc/dos/internal.h"
#include "pc/dos/names.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pc::dos {

// The whole result of one search: find_first fills entries in a single pass, and next is the index
// find_next hands out after that. The stored entries leave their own search pointer empty, so the
// list never holds a reference to itself.
struct FindState {
    std::vector<FindData> entries;
    std::size_t next = 0;
};

namespace {

// The host name only decides the hidden bit. A directory or a special file returns before the
// access check, so neither gets the read-only bit; an unwritable ".profile" comes out as hidden,
// archive and read-only.
std::uint8_t attribute_of(const std::string& host_name, const std::string& path, const struct stat& st)
{
    std::uint8_t attribute = host_name[0] == '.' ? ATTR_HIDDEN : 0;
    if (S_ISDIR(st.st_mode)) return attribute | ATTR_DIRECTORY;
    if (!S_ISREG(st.st_mode)) return attribute | ATTR_SYSTEM;
    attribute |= ATTR_ARCHIVE;
    if (::access(path.c_str(), W_OK) != 0) attribute |= ATTR_READ_ONLY;
    return attribute;
}

FindData entry_of(std::string name, std::uint8_t attribute, const struct stat& st)
{
    FindData entry;
    entry.name = std::move(name);
    entry.attribute = attribute;
    // Anything but a regular file has size 0, and a 5 GiB file is reported as 0xFFFFFFFF instead
    // of wrapping to 1 GiB.
    entry.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(S_ISREG(st.st_mode) ? st.st_size : 0, 0xFFFFFFFF));
    std::tm when{};
    std::time_t mtime = st.st_mtime;
    if (::localtime_r(&mtime, &when)) {
        int year = std::clamp(when.tm_year + 1900, 1980, 2107);
        // 15 March 2024 packs as 44 << 9 | 3 << 5 | 15 = 0x586F. The year is clamped first because
        // seven bits hold only 0 to 127.
        entry.date = static_cast<std::uint16_t>((year - 1980) << 9 | (when.tm_mon + 1) << 5 | when.tm_mday);
        entry.time = static_cast<std::uint16_t>(when.tm_hour << 11 | when.tm_min << 5 | when.tm_sec / 2);
        // Clamping the year alone would turn 20 June 1975 into 20 June 1980, so the month and day
        // are replaced too.
        if (when.tm_year + 1900 < 1980) entry.date = 1 << 5 | 1; // 1 January 1980
    }
    return entry;
}

// The attribute bits the directory read alone tells: hidden, directory, system; -1 when it does
// not say (a link, or a file system without entry types).
int attribute_from_type(const std::string& host_name, unsigned char type)
{
    const std::uint8_t hidden = host_name[0] == '.' ? ATTR_HIDDEN : 0;
    switch (type) {
    case DT_DIR: return hidden | ATTR_DIRECTORY;
    case DT_REG: return hidden | ATTR_ARCHIVE;
    case DT_LNK:
    // A link's type says nothing about its target, so the caller has to use stat, which follows
    // the link.
    case DT_UNKNOWN: return -1;
    default: return hidden | ATTR_SYSTEM;
    }
}

// Hidden, system and directory entries need their bit in the search attributes.
bool wanted(std::uint8_t attribute, std::uint8_t search)
{
    // Every one of these bits that the entry has must be asked for: a hidden directory is left out
    // when search holds only the directory bit. Read-only and archive are masked away and never
    // exclude an entry.
    return (attribute & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~search) == 0;
}

} // namespace

int find_first(std::string_view pattern, std::uint8_t attributes, FindData& found, FindDetail depth)
{
    // Clearing found first drops any earlier search, so after a failure here find_next answers
    // that there are no more files.
    found = FindData{};
    detail::Resolved where;
    if (int r = detail::resolve(pattern, detail::LastName::pattern, where); r < 0) return r;
    const std::string& wanted_name = where.last;
    if (wanted_name.empty() || attributes == ATTR_VOLUME) return -ERR_NO_MORE_FILES;
    std::string dir = where.path.host();

    std::vector<std::string> names;
    std::vector<unsigned char> types;
    if (int r = detail::list_host_dir(dir, names, &types); r < 0)
        return r == -EACCES ? -ERR_ACCESS_DENIED : -ERR_PATH_NOT_FOUND;
    // short_names[i] belongs to names[i], and types[i] to both; the three lists must stay in the
    // same order.
    std::vector<std::string> short_names = dos_names(names);

    auto state = std::make_shared<FindState>();
    struct stat st{};
    // No parts means a drive's root. Both special entries take their date and time from the
    // searched directory itself.
    if (!where.path.parts.empty() && ::stat(dir.c_str(), &st) == 0 && wanted(ATTR_DIRECTORY, attributes))
        for (const char* special : {".", ".."})
            if (matches_pattern(wanted_name, special)) state->entries.push_back(entry_of(special, ATTR_DIRECTORY, st));

    std::vector<FindData> entries;
    bool wild = has_wildcards(wanted_name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A pattern with wildcards is held against DOS names only. Without wildcards the full host
        // name also matches, whatever its case, so a long name can be found as typed.
        if (!matches_pattern(wanted_name, short_names[i]) && (wild || !detail::same_letters(names[i], wanted_name)))
            continue;
        if (depth == FindDetail::names) {
            // When the directory read already gave the type, the entry is finished without a stat
            // or access call; -1 falls through to the full lookup below.
            if (int attribute = attribute_from_type(names[i], types[i]); attribute >= 0) {
                if (wanted(static_cast<std::uint8_t>(attribute), attributes)) {
                    FindData entry;
                    entry.name = short_names[i];
                    entry.attribute = static_cast<std::uint8_t>(attribute);
                    entries.push_back(std::move(entry));
                }
                continue;
            }
        }
        std::string path = detail::join_host(dir, {names[i]});
        if (::stat(path.c_str(), &st) != 0) continue; // a link to nowhere
        std::uint8_t attribute = attribute_of(names[i], path, st);
        // An entry that did need stat is cut back to what the quick way gives, so links look like
        // their neighbours in a names listing.
        if (depth == FindDetail::names) attribute &= static_cast<std::uint8_t>(~ATTR_READ_ONLY);
        if (!wanted(attribute, attributes)) continue;
        entries.push_back(entry_of(short_names[i], attribute, st));
        if (depth == FindDetail::names) entries.back().size = entries.back().date = entries.back().time = 0;
    }
    // Only the ordinary entries are sorted. "." and ".." are already in the state and stay in
    // front, even of a name starting with "!", which sorts before ".".
    std::sort(entries.begin(), entries.end(), [](const FindData& a, const FindData& b) { return a.name < b.name; });
    state->entries.insert(state->entries.end(), entries.begin(), entries.end());

    found.search = std::move(state);
    // The first entry goes out the same way as the later ones, so an empty list needs no case of
    // its own.
    return find_next(found);
}

int find_next(FindData& found)
{
    if (!found.search || found.search->next >= found.search->entries.size()) return -ERR_NO_MORE_FILES;
    // This reference keeps the list alive: the assignment below overwrites found.search with the
    // entry's empty pointer, which may have been the last one. It is put back afterwards so that
    // the search can go on.
    std::shared_ptr<FindState> search = found.search;
    found = search->entries[search->next++];
    found.search = std::move(search);
    return 0;
}

int get_file_attributes(std::string_view path)
{
    detail::Resolved where;
    if (int r = detail::resolve(path, detail::LastName::existing, where); r < 0) return r;
    std::string host = where.path.host();
    struct stat st{};
    if (::stat(host.c_str(), &st) != 0) return -detail::dos_error(errno, ERR_FILE_NOT_FOUND);
    // A drive's root has no last name; "/" stands in, so it is not taken for hidden.
    std::string name = where.path.parts.empty() ? "/" : where.path.parts.back();
    return attribute_of(name, host, st);
}

} // namespace pc::dos
