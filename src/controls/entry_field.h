// The text entry field: a caption, a bar and one row of editable text with a caret.
//
// The first printable key typed at the end of a preset text replaces the whole text, so a
// dialog can offer a suggestion that the user either edits (after moving the caret) or types
// over.
#pragma once

#include <cstdint>
#include <string>

#include "ui/records.h"

struct EntryField : Control {
    const char* label = nullptr; // the caption, borrowed
    std::string buffer;          // the text; emptied at MSG_OPEN, released at MSG_CLOSE
    std::int16_t cursor = 0;     // the caret's column in the text; may lie past its end
    std::int16_t insert_mode = 0; // 1 insert, 0 overwrite
};

// Set whenever an entry field is opened: the next character typed at the end of a text
// replaces it.
extern std::int16_t replace_pending;

// Cursor shapes: an underline while inserting, a block while overwriting.
constexpr std::uint8_t CURSOR_INSERT_START = 6;
constexpr std::uint8_t CURSOR_OVERWRITE_START = 0;
constexpr std::uint8_t CURSOR_END = 7;

// The most characters the field's text can hold: its width less the caption and three cells.
std::int16_t entry_capacity(const EntryField& field);

// MSG_SET_TEXT (p2: the text) takes a text that fits whole; a longer one is not cut (a cut
// name would name another file): the field is left empty and the answer is 0, else 1.
// MSG_GET_TEXT (p1: the buffer's size, p2: the buffer) copies the text when it fits the size
// (a size of 0 or less is not checked) and an empty text when it does not; it answers the
// text's length.
std::int16_t entry_field_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
// An entry field record for a static dialog definition.
EntryField make_entry_field(Rect rect, std::int16_t id, const char* label);
