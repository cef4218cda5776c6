/*
 * Draws the bar and turns mouse presses into scroll requests for its command target. A press on an
 * arrow or the track leaves position alone: the owner scrolls and sets the thumb through
 * set_scroll_pos. A drag works the other way round: the bar moves its own thumb, and on release
 * sends SCROLL_TO_THUMB, upon which the owner can read get_scroll_pos.
 */
#include "controls/scroll_bar.h"

#include <algorithm>

#include "ui/dialog.h"
#include "ui/screen.h"

namespace {

constexpr std::uint8_t track_char = 0xB0;
constexpr std::uint8_t thumb_char = 0xDB;
constexpr std::uint8_t arrow_up = 0x18;
constexpr std::uint8_t arrow_down = 0x19;
constexpr std::uint8_t arrow_right = 0x1A;
constexpr std::uint8_t arrow_left = 0x1B;

ScrollBar* bar_at(std::int16_t index)
{
    Control* c = control_at(index);
    // The handler serves as the type check. An owner can therefore pass the index of its neighbour
    // without knowing whether a bar stands there.
    return c != nullptr && c->handler == scroll_bar_handler ? static_cast<ScrollBar*>(c) : nullptr;
}

bool horizontal(const ScrollBar& b)
{
    return b.rect.y1 == b.rect.y2;
}

// The offset of the forward arrow.
std::int16_t length(const ScrollBar& b)
{
    // A bar on rows 5 to 14 has length 9, so its thumb positions run from 0 to 7.
    return static_cast<std::int16_t>(horizontal(b) ? b.rect.x2 - b.rect.x1 : b.rect.y2 - b.rect.y1);
}

// Where along the bar a point relative to its corner lies.
std::int16_t offset_along(const ScrollBar& b, std::intptr_t p2)
{
    return horizontal(b) ? low_word(p2) : high_word(p2);
}

void draw(std::int16_t index, bool focused)
{
    const ScrollBar& b = *bar_at(index);
    const Rect& r = b.rect;
    if (r.y2 - r.y1 < 1 && r.x2 - r.x1 < 1)
        return;
    // The track fills the arrow and thumb cells as well, so it must be drawn before them.
    fill_rect(r, track_char, static_cast<std::uint16_t>(index));
    std::int16_t thumb_x = r.x1;
    std::int16_t thumb_y = r.y1;
    if (horizontal(b)) {
        put_char(r.x1, r.y1, arrow_left, 0);
        put_char(r.x2, r.y1, arrow_right, 0);
        // The 1 skips the back arrow: with x1 = 10, position 3 puts the thumb in column 14.
        thumb_x = static_cast<std::int16_t>(r.x1 + 1 + b.position);
    } else {
        put_char(r.x1, r.y1, arrow_up, 0);
        put_char(r.x1, r.y2, arrow_down, 0);
        thumb_y = static_cast<std::int16_t>(r.y1 + 1 + b.position);
    }
    put_char(thumb_x, thumb_y, thumb_char, 0);
    if (focused)
        color_run(thumb_x, thumb_y, 1, r.focus_color, 0);
}

void request(std::int16_t index, std::int16_t code)
{
    const ScrollBar& b = *bar_at(index);
    send_message(command_target(index), horizontal(b) ? MSG_SCROLL_H : MSG_SCROLL_V, code, make_p2(b.id, 0));
}

void press(std::int16_t index, std::int16_t c)
{
    ScrollBar& b = *bar_at(index);
    // With position 3 and length 9, offset 4 takes hold of the thumb, 0 and 9 are the arrows, 2
    // pages back and 6 pages forward.
    const std::int16_t thumb = static_cast<std::int16_t>(b.position + 1);
    if (c == thumb) {
        b.dragging = 1;
        return;
    }
    b.dragging = 0;
    if (c == 0)
        request(index, SCROLL_LINE_BACK);
    else if (c == length(b))
        request(index, SCROLL_LINE_FORWARD);
    else
        request(index, c > thumb ? SCROLL_PAGE_FORWARD : SCROLL_PAGE_BACK);
}

} // namespace

std::int16_t scroll_bar_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    ScrollBar* b = bar_at(index);
    switch (message) {
    case MSG_OPEN:
        b->position = 0;
        b->dragging = 0;
        return 0;
    case MSG_DRAW:
    case MSG_FOCUS_OUT:
        claim_rect(b->rect, static_cast<std::uint16_t>(index));
        draw(index, false);
        // Drawing by message ends a drag, set_scroll_pos with redraw included. That is why a
        // moving thumb is painted through draw directly.
        b->dragging = 0;
        return 0;
    case MSG_FOCUS_IN:
        if (p1 != 0)
            draw(index, true);
        else
            focus_step(index, 0); // the keyboard passes over a scroll bar
        return 0;
    case MSG_MOUSE_DOWN:
    // The second press of a quick pair counts like the first, so fast clicking on an arrow loses
    // no step.
    case MSG_DOUBLE_CLICK:
        press(index, offset_along(*b, p2));
        return 0;
    case MSG_MOUSE_MOVE:
        if (b->dragging) {
            // The floor of 0 keeps the clamp's bounds in order on a very short bar. At length 9 a
            // pointer at offset 12 gives 11, held to 7.
            const auto last = static_cast<std::int16_t>(std::max(length(*b) - 2, 0));
            const auto t = static_cast<std::int16_t>(std::clamp(offset_along(*b, p2) - 1, 0, static_cast<int>(last)));
            if (t != b->position) {
                b->position = t;
                draw(index, true);
            }
        }
        return 0;
    case MSG_MOUSE_UP:
        if (b->dragging) {
            b->dragging = 0;
            request(index, SCROLL_TO_THUMB);
        }
        return 0;
    default:
        return default_handler(index, message, p1, p2);
    }
}

void set_scroll_pos(std::int16_t index, std::int16_t value, std::int16_t redraw)
{
    ScrollBar* b = bar_at(index);
    if (b == nullptr)
        return;
    const auto last = static_cast<std::int16_t>(length(*b) - 2);
    // A bar of two cells has length 1 and last = -1, which also gives 0.
    b->position = (value <= 0 || last <= 0) ? std::int16_t{0} : std::min(value, last);
    if (redraw != 0)
        send_message(index, MSG_DRAW, 0, 0);
}

std::int16_t get_scroll_pos(std::int16_t index)
{
    const ScrollBar* b = bar_at(index);
    return b != nullptr ? b->position : std::int16_t{0};
}

ScrollBar make_scroll_bar(Rect rect, std::int16_t id)
{
    ScrollBar b;
    b.handler = scroll_bar_handler;
    b.rect = rect;
    b.id = id;
    return b;
}
