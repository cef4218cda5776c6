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
    // The directory whose files are listed (empty: the current one), and the pattern: the
    // dialog's own texts, which outlive its openings.
    std::string& dir;
    std::string& pattern;
    // The current drive and directory when the dialog opened, given back when it closes.
    std::string start_dir = {};
};

// At opening: notes the current drive and directory and lists.
void open_listed_files(std::int16_t index, ListedFiles& lists);
// At closing: keeps the directory listed last for the next opening and makes the drive and
// directory of the opening current again (the drive through the command interpreter, as a
// drive change outlives it).
void close_listed_files(ListedFiles& lists);

// Makes the drive and directory a dialog opened in current again: the drive through the
// command interpreter, as a drive change outlives it. Nothing happens for an empty text.
void return_to_start(const std::string& start_dir);

// Lists the directory's files that match the pattern, then the sub-directories and drives of
// the directory, which the lister has made current, and shows the pattern in the field. The
// directory is kept as its full name, so that a later refresh does not apply a relative one
// twice.
void refresh_listed_files(std::int16_t index, ListedFiles& lists);
// The highlighted entry of a list goes to the field: a file's name as it is; a directory, or a
// drive entry such as [-A-] as A:, followed by "\" and the pattern.
void selection_to_field(const ListedFiles& lists, std::int16_t list_id);
// A directory or drive chosen in the directory list is listed straight from the list, whatever
// the length of its name: the field's limit is for what the user types.
void enter_directory(std::int16_t index, ListedFiles& lists);
// A typed text with wildcards: the part after its last ":" or "\" becomes the pattern, the
// part up to it (if any) the listed directory, and the lists are refreshed. A pattern longer
// than a DOS name search takes is refused in a box.
void take_typed_pattern(std::int16_t index, ListedFiles& lists, const std::string& typed);
// The field's text, when OK or Enter takes it: a pattern lists other files (false), an empty
// text or a name that cannot be opened is refused in a box (false), a file's name comes back
// as its full name (true).
bool take_field(std::int16_t index, ListedFiles& lists, std::string& name);
// The full name a typed name stands for, seen from the current directory (complete_name), so
// that it still names the same file when another drive is listed later.
std::string full_file_name(const std::string& typed);
