/*
 * Shows a title on one row and drops a framed box of items under it, turning keys and mouse moves
 * into a highlighted item and finally a MSG_COMMAND for the command target. The Menu record holds
 * the state: is_open and highlighted change as messages arrive, while popup_width is measured on
 * MSG_OPEN, which must come before the box is drawn or the pointer tested. Closing erases nothing
 * by itself; it clears is_open and asks for a redraw. A choice closes the box first and sends the
 * command last.
 */
#include "controls/menu.h"

#include <algorithm>
#include <cstring>

#include "controls/buttons.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

namespace {

// The cast is unchecked, so index must belong to a Menu entry.
Menu* menu_at(std::int16_t index)
{
    return static_cast<Menu*>(control_at(index));
}

// A menu drawn in the same foreground and background colour is hidden.
bool is_hidden(const Menu& m)
{
    // The low four bits are the foreground, the next four the background: 0x77 is hidden, 0x70 is
    // not.
    return (m.rect.color & 0x0F) == ((m.rect.color >> 4) & 0x0F);
}

bool is_separator(const Menu& m, std::int16_t item)
{
    // Numbers outside 1 to item_count answer false, so callers may ask before checking the range.
    return item >= 1 && item <= m.item_count && m.items[item - 1].text[0] == '\0';
}

std::int16_t item_row(const Menu& m, std::int16_t item)
{
    return static_cast<std::int16_t>(m.rect.y1 + 1 + item);
}

Rect popup_rect(const Menu& m)
{
    // With y1 = 0 and three items the box covers rows 1 to 5: the top line, the items on 2 to 4,
    // the bottom line.
    return Rect{m.rect.x1, static_cast<std::int16_t>(m.rect.y1 + 1),
                static_cast<std::int16_t>(m.rect.x1 + m.popup_width - 1),
                static_cast<std::int16_t>(m.rect.y1 + m.item_count + 2), m.rect.color, m.rect.focus_color};
}

void draw_title(std::int16_t index, const Menu& m)
{
    if (is_hidden(m))
        return;
    const auto owner = static_cast<std::uint16_t>(index);
    fill_rect(m.rect, ' ', owner);
    put_text(centred_column(m.rect.x1, m.rect.x2, static_cast<std::int32_t>(std::strlen(m.title))), m.rect.y1, m.title,
             m.rect.color, owner);
}

void open_popup(std::int16_t index, Menu& m)
{
    // Starting from none lets the first step down land on item 1. An open menu that is drawn again
    // loses its highlight here too.
    m.highlighted = 0;
    m.is_open = 1;
    const Rect box = popup_rect(m);
    draw_box(box, BOX_SHADOW | BOX_FRAME, 0);
    claim_rect(box, static_cast<std::uint16_t>(index));
    for (std::int16_t i = 1; i <= m.item_count; ++i) {
        const char* text = m.items[i - 1].text;
        if (text[0] == '\0')
            draw_separator(m.rect.x1, item_row(m, i), m.popup_width, m.rect.color);
        else
            put_text(static_cast<std::int16_t>(m.rect.x1 + 2), item_row(m, i), text, m.rect.color, 0);
    }
}

void close_popup(Menu& m)
{
    if (m.is_open) {
        // highlighted is left alone, so that choose can still read it after the box has closed.
        redraw_requested = 1;
        m.is_open = 0;
    }
}

void paint_bar(const Menu& m, std::int16_t item, std::uint16_t color)
{
    color_run(static_cast<std::int16_t>(m.rect.x1 + 1), item_row(m, item), static_cast<std::int16_t>(m.popup_width - 2),
              color, 0);
}

void highlight(Menu& m, std::int16_t item)
{
    if (item <= 0 || item > m.item_count || item == m.highlighted)
        return;
    // The old bar's row comes from highlighted, so it must be repainted before the new number is
    // stored.
    if (m.highlighted != 0)
        paint_bar(m, m.highlighted, m.rect.color);
    m.highlighted = item;
    paint_bar(m, item, m.rect.focus_color);
}

void move_highlight(Menu& m, std::int16_t step)
{
    auto item = static_cast<std::int16_t>(m.highlighted + step);
    if (item < 1)
        return;
    // Steps over one separator: from item 2 with a separator at 3, a step of 1 gives 4. Past the
    // last item, highlight refuses the number and the old item stays.
    if (is_separator(m, item))
        item = static_cast<std::int16_t>(item + step);
    highlight(m, item);
}

// The item under the pointer, given relative to the title's top-left cell; 0 for none.
std::int16_t item_under(const Menu& m, std::intptr_t p2)
{
    const std::int16_t x = low_word(p2);
    const std::int16_t y = high_word(p2);
    if (y < 2 || y > m.item_count + 1 || x < 2 || x > m.popup_width - 2)
        return 0;
    // Row 0 is the title and row 1 the box's top line, so y = 4 means item 3.
    const auto item = static_cast<std::int16_t>(y - 1);
    return is_separator(m, item) ? 0 : item;
}

void choose(std::int16_t index, const Menu& m)
{
    if (m.highlighted != 0)
        send_message(command_target(index), MSG_COMMAND, m.items[m.highlighted - 1].command, 0);
}

void recolor_title(std::int16_t index, const Menu& m, std::uint16_t color)
{
    // The colour is changed in a copy, so the record keeps its normal colour for MSG_FOCUS_OUT.
    Rect r = m.rect;
    r.color = color;
    draw_box(r, BOX_RECOLOR, static_cast<std::uint16_t>(index));
}

void menu_key(std::int16_t index, Menu& m, std::int16_t key)
{
    switch (key) {
    case KEY_ENTER:
    case KEY_SPACE:
        // With nothing highlighted this just closes the box, since choose sends nothing for 0.
        if (m.is_open) {
            close_popup(m);
            choose(index, m);
        } else {
            open_popup(index, m);
            move_highlight(m, 1);
        }
        return;
    case KEY_DOWN:
        if (!m.is_open)
            open_popup(index, m);
        move_highlight(m, 1);
        return;
    case KEY_UP:
        if (m.is_open)
            move_highlight(m, -1);
        return;
    case KEY_ESC:
        if (m.is_open)
            close_popup(m);
        else
            default_key(index, key);
        return;
    default:
        default_key(index, key);
        return;
    }
}

} // namespace

std::int16_t menu_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    Menu& m = *menu_at(index);
    switch (message) {
    case MSG_OPEN: {
        m.is_open = 0;
        m.highlighted = 0;
        std::int16_t widest = 0;
        // Four more cells than the text: a frame side and a blank at either end. A longest text of
        // 4 gives 8, with the text in columns 2 to 5.
        for (std::int16_t i = 0; i < m.item_count; ++i)
            widest = std::max(widest, static_cast<std::int16_t>(std::strlen(m.items[i].text) + 4));
        m.popup_width = widest;
        return 0;
    }
    case MSG_DRAW:
        claim_rect(m.rect, static_cast<std::uint16_t>(index));
        draw_title(index, m);
        if (m.is_open && !is_hidden(m))
            open_popup(index, m);
        return 0;
    case MSG_FOCUS_IN:
        if (p1 == 0 && is_hidden(m))
            focus_step(index, 0);
        else
            recolor_title(index, m, m.rect.focus_color);
        return 0;
    case MSG_FOCUS_OUT:
        close_popup(m);
        recolor_title(index, m, m.rect.color);
        return 0;
    case MSG_KEY:
        menu_key(index, m, p1);
        return 0;
    case MSG_MOUSE_DOWN:
        open_popup(index, m);
        return 0;
    case MSG_MOUSE_MOVE:
        if (m.is_open) {
            // Separators and places outside the items give 0, which keeps the last highlight.
            if (const std::int16_t item = item_under(m, p2))
                highlight(m, item);
        }
        return 0;
    case MSG_MOUSE_UP:
        // Letting go over the title leaves the box open, so a plain click on it opens the menu for
        // further keys or clicks.
        if (!m.is_open || hit_test(p2, m.rect))
            return 0;
        close_popup(m);
        // The item is taken afresh from the pointer: letting go outside the items gives 0 and
        // chooses nothing, even if a bar was lit.
        m.highlighted = item_under(m, p2);
        choose(index, m);
        return 0;
    default:
        return default_handler(index, message, p1, p2);
    }
}

// Title and items are kept as pointers, so both must outlive the record.
Menu make_menu(Rect rect, std::int16_t id, const char* title, const MenuItem* items, std::int16_t item_count)
{
    Menu m;
    m.handler = menu_handler;
    m.rect = rect;
    m.id = id;
    m.title = title;
    m.items = items;
    m.item_count = item_count;
    return m;
}
