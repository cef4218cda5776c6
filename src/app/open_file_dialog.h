// The Open File dialog: picks or types the name of a file. It lists one directory's files that
// match a pattern, the sub-directories and drives to move to, and a "Name" field. Choosing a
// directory or drive, or typing a name with wildcards, moves the listing; accepting a plain name
// ends the dialog with 1 (-1 when cancelled). While it runs the listed drive and directory are
// current; when it closes the drive and directory of its opening are current again.
//
// The caller sets open_pattern, runs the dialog with run_dialog(&open_file_dialog) and, after a
// result of 1, finds the accepted name in entry_text (app/entry_text.h) and the directory it
// belongs to in open_dir. Entry 1 of the control table is set by the application's set-up.
#pragma once

#include <cstdint>
#include <string>

#include "ui/records.h"

extern Dialog open_file_dialog;

// The pattern the file list shows (at most 12 characters); a typed wildcard name replaces it.
extern std::string open_pattern;
// The directory to list: empty (the current one), relative or absolute. When the dialog closes
// it receives the full current drive and directory the user ended in.
extern std::string open_dir;
// Appended to an accepted name whose last name has no extension: ".voc", whatever pattern
// the dialog shows.
extern std::string default_extension;
// The current drive and directory when the dialog opened; empty while it is closed.
extern std::string open_start_dir;

// The full name of the file accepted last: entry_text completed from open_dir (a name with its
// own drive, or from a root, on its own terms; see complete_name).
std::string accepted_name();

// Ids of the dialog's controls.
enum : std::int16_t {
    OPEN_CANCEL_ID = 2,
    OPEN_OK_ID = 3,
    OPEN_NAME_ID = 6,
    OPEN_FILE_LIST_ID = 7,
    OPEN_DIR_LIST_ID = 9,
    OPEN_DIR_LABEL_ID = 11,
};

std::int16_t open_file_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
