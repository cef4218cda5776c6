// The directory and drive lister: fills a list box with the names in a directory that match a
// DOS pattern, optionally followed by one entry per drive ("[-A-]"), and on the way makes the
// listed drive and directory current and shows the current directory in a label.
#pragma once

#include <cstdint>
#include <string>

// fill_file_list's flags: the low byte is the DOS search attribute (0 ordinary files, 0x10
// sub-directories); ADD_DRIVES adds the drive entries. No other bit has an effect.
constexpr std::uint16_t ADD_DRIVES = 0x4000;

// The drive (0 = A:) the lister last found current or selected.
extern std::int16_t current_drive;
// The directory part of the last path, then the full current directory ("C:\SOUNDS").
extern std::string current_dir_text;

// Fills the list box list_id with the entries that path names, in order of their bytes.
// path holds an optional drive, an optional directory and a name pattern with wildcards; on
// return it holds the pattern alone. A drive that cannot be read gets the "System Error" box
// with Retry and Cancel (for the dialog at index); after Cancel the listing is of the current
// directory. With label_id not 0, that label shows the current directory, shortened with
// "..." when it is wider than the label. With the attribute 0x10 only plain directories are
// listed: ".." but not ".", and none that is hidden or system.
void fill_file_list(std::int16_t index, std::string& path, std::int16_t list_id, std::int16_t label_id,
                    std::uint16_t flags);
