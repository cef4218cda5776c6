// The play dialog: the files of one directory that match a pattern, the directories and drives
// to move to, a Files entry field, the play queue, the choice between voice and music files,
// and the buttons Play, OK, Cancel and Help. OK (or Enter in the field, or a double click in a
// list) takes the field's text: a pattern lists another directory or kind of file, a name is
// added to the queue. Play plays every queued file in the order of adding, then empties the
// queue. Cancel and Esc close the dialog.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/records.h"

// Entry 1 of its control table is set by the application's set-up, as for every dialog.
extern Dialog play_dialog;

// The queued files, full paths, in the order they were added (and will play).
extern std::vector<std::string> play_queue;
// The pattern the file list shows: "*.voc" or "*.cmf" after each opening, or one the user typed.
extern std::string file_pattern;
// The directory whose files are listed; empty for the current one. Kept between openings.
extern std::string list_dir;
// 0 while "Voice File" is checked, 1 while "CMF file" is.
extern std::int16_t type_choice;

// The most names the queue holds.
constexpr std::size_t play_queue_size = 100;

enum : std::int16_t {
    FILE_TYPE_VOICE = 0,
    FILE_TYPE_MUSIC = 1,
    FILE_TYPE_OTHER = 10,
};

// The kind of a file by its extension: one that holds "VOC" is a voice file, else one that
// holds "CMF" a music file. Case matters: the lister's names are upper case, and a name typed
// in lower case is not recognised.
std::int16_t file_type_of(std::string_view name);

std::int16_t play_dialog_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
