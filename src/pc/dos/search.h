// Directory search (functions 4Eh and 4Fh) with DOS wildcards and attributes, and an entry's
// attributes (function 43h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pc::dos {

struct FindState;

// One entry found, as DOS leaves it in the disk transfer area.
struct FindData {
    std::uint8_t attribute = 0; // ATTR_* bits (files.h)
    std::uint16_t time = 0;     // DOS packed: hours << 11 | minutes << 5 | seconds / 2
    std::uint16_t date = 0;     // DOS packed: (year - 1980) << 9 | month << 5 | day
    std::uint32_t size = 0;     // capped at 4 GiB - 1
    std::string name;           // the DOS name: 8.3, upper case, or a short alias
    std::shared_ptr<FindState> search; // the entries still to come (copies share it)
};

// How much find_first looks up about each entry. A listing that needs only names and whether an
// entry is a directory asks for names: the read-only bit, size, date and time are then left 0,
// which saves two system calls an entry in large directories.
enum class FindDetail { full, names };

// Finds the first entry that matches the pattern (a DOS path whose last name may hold "*" and
// "?"). Plain files always match; entries with the hidden, system or directory bit only when
// attributes holds that bit too; ATTR_VOLUME alone asks for the volume label, and there is
// none. A sub-directory lists "." and ".." (with ATTR_DIRECTORY) as DOS did; a drive's root
// has neither. Entries come in order of their DOS names. Answers 0, or -ERR_NO_MORE_FILES
// when nothing matches, -ERR_PATH_NOT_FOUND for a missing directory, -ERR_NOT_READY for an
// empty drive.
int find_first(std::string_view pattern, std::uint8_t attributes, FindData& found,
               FindDetail detail = FindDetail::full);
// The next matching entry into found; -ERR_NO_MORE_FILES after the last.
int find_next(FindData& found);

// The attribute byte of an existing file or directory.
int get_file_attributes(std::string_view path);

} // namespace pc::dos
