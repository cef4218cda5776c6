// The list box: sorted, unique texts in a framed area of one column of rows or several columns
// side by side, with a highlight that keys, letters and the mouse move, and a scroll bar (the
// next entry of the control table) whose thumb follows the list.
//
// One column: the frame has no right side (the vertical bar stands against it) and the items
// fill the rows between the top and bottom lines. Several columns: no bottom line (the
// horizontal bar lies below) and the items fill every row under the top line, column after
// column.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/scroll_bar.h"
#include "ui/records.h"

// Messages a list box understands besides the generic ones (and MSG_SCROLL_H, MSG_SCROLL_V).
enum : std::int16_t {
    MSG_LIST_ADD = 201,    // p1 redraw flag, p2 the text: add it in order (an equal text is not added twice)
    MSG_LIST_REMOVE = 202, // p1 redraw flag, p2 the text: remove the item with that text
    MSG_LIST_CLEAR = 208,  // remove every item; the scroll bar goes back to 0
};

// Sub-codes in the high word of p2 of the list's MSG_COMMAND.
enum : std::int16_t {
    LIST_SELECTED = 210, // an item became highlighted
    LIST_CHOSEN = 211,   // Enter, or a double click on a highlighted item
};

// MSG_GET_TEXT (p1: the buffer's size, p2: the buffer) copies the highlighted item's text, or an
// empty text when nothing is highlighted or the text does not fit the size (a size of 0 or less
// is not checked); it answers the text's length. The highlight lasts until the next MSG_DRAW,
// focus change or double click, so a dialog asks while it handles the list's command.

struct ListBox : Control {
    std::int16_t columns = 1;  // set by the definition; everything else starts empty
    std::int32_t top = 0;      // the first visible item, from 0
    std::int16_t selected = 0; // the highlighted visible slot, from 1; 0 for none
    // The texts in ascending order of their bytes (unsigned), each once. The list keeps its own
    // copies, so a caller may change or free a text once it has been added. Changed only
    // through the messages and list_add_many.
    std::vector<std::string> items;
};

std::int16_t list_box_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
// A list box record for a static dialog definition.
ListBox make_list_box(Rect rect, std::int16_t id, std::int16_t columns);

std::int32_t item_count(const ListBox& list);

// Adds many texts at once to the list at index, with the same result as one MSG_LIST_ADD
// each (without redraw), in time that grows as n log n.
void list_add_many(std::int16_t index, std::vector<std::string> texts);
