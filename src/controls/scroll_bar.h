// The scroll bar: a one-cell-thick strip with an arrow at each end and a thumb between them.
//
// It scrolls nothing itself. Presses on its arrows and track, and drags of its thumb, become
// scroll requests to its command target: the control before it in the table (a list box or a
// text viewer), which makes itself the bar's target when the dialog opens and puts the thumb
// where its own position says. Only the mouse gives a bar the focus.
#pragma once

#include <cstdint>

#include "ui/records.h"

// Scroll requests, from a bar to its owner: p1 a scroll code, p2 the bar's id (low word).
enum : std::int16_t {
    MSG_SCROLL_H = 6, // from a horizontal bar
    MSG_SCROLL_V = 7, // from a vertical bar
};

enum : std::int16_t {
    SCROLL_LINE_BACK = 0,
    SCROLL_LINE_FORWARD = 1,
    SCROLL_PAGE_BACK = 2,
    SCROLL_PAGE_FORWARD = 3,
    SCROLL_TO_THUMB = 4, // the thumb was dragged and let go: take the position from the bar
    // Used by the owner itself.
    SCROLL_HOME = 6,
    SCROLL_END = 7,
    SCROLL_KEEP = 9,
};

// A bar with y1 = y2 is horizontal, any other vertical. Along the bar, offset 0 is the back
// arrow, offset L (its length less one) the forward arrow; the thumb stands at position + 1.
struct ScrollBar : Control {
    std::int16_t position = 0; // the thumb's offset in the track, 0 to L - 2
    std::int16_t dragging = 0; // non-zero while the thumb is held
};

std::int16_t scroll_bar_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
// A scroll bar record for a static dialog definition.
ScrollBar make_scroll_bar(Rect rect, std::int16_t id);

// Sets the position of the scroll bar at index, clamped to its track (a value of 0 or less
// gives 0), and with redraw set draws it again. Does nothing when that entry is no scroll bar.
void set_scroll_pos(std::int16_t index, std::int16_t value, std::int16_t redraw);
// The position of the scroll bar at index (0 when that entry is no scroll bar).
std::int16_t get_scroll_pos(std::int16_t index);
