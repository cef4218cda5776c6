// The text file viewer: shows a text file a window-full at a time, scrolled by keys and by the
// vertical scroll bar that follows it in its dialog's control table.
//
// Loading a file reads it once to find where every line begins; the file stays open and each
// repaint reads the lines it shows again, so a file of any size costs about a byte a line.
#pragma once

#include <cstdint>
#include <memory>

#include "controls/line_index.h"
#include "ui/records.h"

// p1 = LOAD_PATH, p2 = the DOS path of the file to show; or p1 = LOAD_HANDLE, p2 = a DOS handle
// open for reading, which the viewer takes over and closes.
enum : std::int16_t { MSG_LOAD_FILE = 15 };
enum : std::int16_t { LOAD_PATH = 0, LOAD_HANDLE = 1 };

// An open DOS file handle that closes itself; 0 when none (DOS never hands out 0).
struct DosFile {
    int handle = 0;
    DosFile() = default;
    explicit DosFile(int opened) : handle(opened) {}
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    ~DosFile();
    void close();
};

// Rows and columns are relative to the viewer's corner: row 0 and row h - 1 are the frame, the
// text rows 1 to h - 2; the text starts in column 1.
struct TextViewer : Control {
    std::int64_t line_count = 0; // lines in the index; 0 when no file is loaded
    std::int64_t top_line = 0;   // the line shown on the first text row, from 0
    std::int16_t cursor_row = 0; // the text cursor
    std::int16_t cursor_col = 0;
    DosFile file;                           // the file shown, kept open
    std::unique_ptr<LineIndex> line_index;  // where its lines begin
};

std::int16_t text_viewer_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
