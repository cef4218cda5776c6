// The lists of a dialog that chooses files as the play dialog does: the files of one directory
// that match a pattern, the directories and drives to move to, the directory's name in a label
// and a field to type a file name or a pattern into.
#pragma once

#include <cstdint>
#include <string>

struct ListedFiles {
    // Ids of the dialog's controls.
    std::int16_t file_list = 0;
    std::int16_t dir_list = 0;
    std::int16_t dir_label = 0;
    std::int16_t field = 0;
    // The directory whose files are listed (empty: the current one), and the pattern.
    std::string dir;
    std::string pattern;
};

// Lists the directory's files that match the pattern, then the sub-directories and drives of
// the directory, which the lister has made current, and shows the pattern in the field. The
// directory is kept as its full name, so that a later refresh does not apply a relative one
// twice.
void refresh_listed_files(std::int16_t index, ListedFiles& lists);
// The highlighted entry of a list goes to the field: a file's name as it is; a directory, or a
// drive entry such as [-A-] as A:, followed by "\" and the pattern.
void selection_to_field(const ListedFiles& lists, std::int16_t list_id);
// A typed text with wildcards: the part after its last ":" or "\" becomes the pattern, the
// part up to it (if any) the listed directory, and the lists are refreshed. A pattern longer
// than a DOS name search takes is refused in a box.
void take_typed_pattern(std::int16_t index, ListedFiles& lists, const std::string& typed);
// The full name a typed name stands for. A relative name goes after the current directory; one
// that starts at a root, or names a drive, is completed on its own drive, so that it still
// names the same file when another drive is listed later.
std::string full_file_name(const std::string& typed);
