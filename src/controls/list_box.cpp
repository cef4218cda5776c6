/*
 * Keeps a sorted list of distinct texts and shows a window onto it, in one column or in several
 * filled from top to bottom. list_box_handler takes the messages; keys, mouse and scroll bar lead
 * to select_slot and scroll, which work out positions from geometry. top is the first visible
 * item, counted from 0, while selected is a slot in the window, counted from 1, with 0 for none,
 * so the highlighted item is top + selected - 1. draw paints no highlight; select_slot adds it
 * afterwards. The scroll bar is expected at index + 1.
 */
#include "controls/list_box.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <new>
#include <string_view>
#include <utility>

#include "controls/text_fit.h"
#include "ui/console_services.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

namespace {

constexpr std::int16_t out_of_memory = -11;
// Added to a slot number, this normally leads out of the window, which is what makes
// move_selection scroll instead of moving the highlight.
constexpr std::int16_t page_keys_step = 100; // PgUp, PgDn, Home and End move this far

// The cast is unchecked, so index must name a list box.
ListBox* record(std::int16_t index)
{
    return static_cast<ListBox*>(control_at(index));
}

// The list's measures, all from its rectangle and column count.
struct Geometry {
    std::int32_t h = 0;     // y2 - y1
    std::int32_t k = 1;     // columns
    std::int32_t cw = 1;    // column width
    std::int32_t rows = 0;  // item rows
    std::int32_t slots = 0; // visible items
    std::int32_t line = 1;  // scroll steps
    std::int32_t page = 1;
    std::int32_t track = 0; // the scroll bar's track length, as the list counts it
};

Geometry geometry(const ListBox& l)
{
    Geometry g;
    g.h = l.rect.y2 - l.rect.y1;
    g.k = std::max<std::int32_t>(l.columns, 1);
    // The lower bounds of 1 for the columns and their width keep the divisions here and in the
    // mouse code from dividing by zero.
    g.cw = std::max<std::int32_t>((l.rect.x2 - l.rect.x1 - 1) / g.k, 1);
    if (g.k == 1) {
        // The frame takes the first and last row. With y1 = 2 and y2 = 12, h is 10, which gives 9
        // rows and a page of 8, so one old line stays in view.
        g.rows = std::max<std::int32_t>(g.h - 1, 0);
        g.slots = g.rows;
        g.line = 1;
        g.page = g.h - 2;
        g.track = g.h - 1;
    } else {
        // With several columns the frame is open at the bottom and items run down to y2 itself.
        // Scrolling goes by whole columns: h = 10 and three columns give 30 slots, a line step of
        // 10 and a page of 20.
        g.rows = std::max<std::int32_t>(g.h, 0);
        g.slots = g.k * g.rows;
        g.line = g.h;
        g.page = 2 * g.h;
        g.track = l.rect.x2 - l.rect.x1 - 1;
    }
    return g;
}

// The largest first visible item: one position beyond what brings the last item into view.
std::int32_t last_top(const ListBox& l, const Geometry& g)
{
    // With 20 items and 9 slots this is 12: items 12 to 19 are shown and one row stays blank. A
    // result of 0 or less means that there is nothing to scroll.
    return item_count(l) - g.slots + 1;
}

void command(std::int16_t index, std::int16_t code)
{
    // The list's id goes in p1 and the code in p2, so the receiver can tell which list reports and
    // what happened.
    send_message(command_target(index), MSG_COMMAND, record(index)->id, make_p2(0, code));
}

void draw(std::int16_t index, bool focused)
{
    const ListBox& l = *record(index);
    const Geometry g = geometry(l);
    const auto owner = static_cast<std::uint16_t>(index);
    // Focus changes only the low four bits of the frame's colour: 0x30 with focus colour 0x0E
    // gives 0x3E. The items keep the plain colour.
    Rect look = l.rect;
    if (focused)
        look.color = static_cast<std::uint16_t>((l.rect.color & 0xF0) | (l.rect.focus_color & 0x0F));
    draw_box(look, static_cast<std::int16_t>(BOX_FRAME | (g.k == 1 ? BOX_OPEN_RIGHT : BOX_OPEN_BOTTOM)), owner);
    // A text wider than its column is shown shortened, never running into its neighbours.
    const auto room = static_cast<std::size_t>(g.k == 1 ? g.cw : g.cw - 1);
    // Slots run down each column before moving right: with 10 rows, k = 23 lands in column 2, row
    // 3, both counted from 0. With no rows there are no slots either, so the divisions by rows are
    // not reached.
    for (std::int32_t k = 0; k < g.slots && l.top + k < item_count(l); ++k) {
        const std::string shown = fit_text(l.items[static_cast<std::size_t>(l.top + k)], room);
        put_text(static_cast<std::int16_t>(l.rect.x1 + 2 + g.cw * (k / g.rows)),
                 static_cast<std::int16_t>(l.rect.y1 + 1 + k % g.rows), shown.c_str(), l.rect.color, owner);
    }
}

// Recolours the highlight bar of slot s (from 1).
void color_slot(std::int16_t index, std::int32_t s, std::uint16_t color)
{
    const ListBox& l = *record(index);
    const Geometry g = geometry(l);
    const auto x = static_cast<std::int16_t>(l.rect.x1 + 1 + g.cw * ((s - 1) / g.rows));
    const auto y = static_cast<std::int16_t>(l.rect.y1 + 1 + (s - 1) % g.rows);
    draw_box(Rect{x, y, static_cast<std::int16_t>(x + g.cw), y, color, color}, BOX_RECOLOR,
             static_cast<std::uint16_t>(index));
}

void select_slot(std::int16_t index, std::int32_t s)
{
    ListBox& l = *record(index);
    const Geometry g = geometry(l);
    // A slot outside the window or past the last item is refused and the old highlight stays.
    if (l.top + s > item_count(l) || s > g.slots)
        return;
    // The old bar must get its plain colour back before selected is overwritten, since selected is
    // the only record of where it is.
    if (l.selected != 0)
        color_slot(index, l.selected, l.rect.color);
    l.selected = static_cast<std::int16_t>(s);
    if (s == 0)
        return;
    // selected is already set when the command goes out, so a receiver that answers with
    // MSG_GET_TEXT gets the new item. Selecting the same slot again reports again; clearing with 0
    // reports nothing.
    color_slot(index, s, l.rect.focus_color);
    command(index, LIST_SELECTED);
}

// Changes top and the scroll bar but does not repaint; callers draw afterwards. SCROLL_KEEP
// matches no case, so it just clamps the top that the caller has set and brings the bar into line.
void scroll(std::int16_t index, std::int16_t code)
{
    ListBox& l = *record(index);
    const Geometry g = geometry(l);
    const std::int32_t f = last_top(l, g);
    if (f <= 0)
        return; // everything fits: nothing moves, not even the bar
    switch (code) {
    case SCROLL_LINE_BACK: l.top -= g.line; break;
    case SCROLL_LINE_FORWARD: l.top += g.line; break;
    case SCROLL_PAGE_BACK: l.top -= g.page; break;
    case SCROLL_PAGE_FORWARD: l.top += g.page; break;
    case SCROLL_TO_THUMB:
        // Scales the thumb position to a first item: thumb 6 on a track of 9 with f = 12 gives 6 *
        // 12 / 9 = 8. The product is formed in 64 bits so that long lists do not overflow it.
        l.top = g.track > 0 ? static_cast<std::int32_t>(std::int64_t{get_scroll_pos(static_cast<std::int16_t>(index + 1))} *
                                                        f / g.track)
                            : 0;
        break;
    case SCROLL_HOME: l.top = 0; break;
    case SCROLL_END: l.top = f; break;
    default: break;
    }
    l.top = std::clamp(l.top, std::int32_t{0}, f);
    // The reverse scaling: top 8 gives 8 * 9 / 12 = 6. After SCROLL_TO_THUMB the bar is left
    // alone, because top was just derived from its position.
    if (code != SCROLL_TO_THUMB)
        set_scroll_pos(static_cast<std::int16_t>(index + 1),
                       static_cast<std::int16_t>(std::int64_t{l.top} * std::max(g.track, 0) / f), 1);
}

void move_selection(std::int16_t index, std::int32_t d, std::int16_t code)
{
    ListBox& l = *record(index);
    const Geometry g = geometry(l);
    std::int32_t b = l.selected + d;
    // A step that leaves the window scrolls it and keeps the slot: Down from slot 9 of 9 advances
    // top and tries slot 9 again. selected is zeroed first so that select_slot does not recolour a
    // bar which the repaint has already removed.
    if (b <= 0 || b > g.slots) {
        b = l.selected;
        l.selected = 0;
        scroll(index, code);
        draw(index, true);
    }
    if (code == SCROLL_HOME)
        b = 1;
    else if (code == SCROLL_END)
        b = std::min(item_count(l), g.slots);
    select_slot(index, b);
}

unsigned char first_byte(const std::string& s)
{
    // The byte is taken as unsigned because std::string orders bytes that way; a signed char would
    // put bytes above 0x7F first and break the binary search. An empty text counts as 0 and sorts
    // first.
    return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

// The first item from position from on whose text begins with letter, or -1. The items are
// sorted, so those beginning with one letter stand together.
std::int32_t first_with(const ListBox& l, std::int32_t from, unsigned char letter)
{
    const auto it = std::lower_bound(l.items.begin() + from, l.items.end(), letter,
                                     [](const std::string& s, unsigned char c) { return first_byte(s) < c; });
    return it != l.items.end() && first_byte(*it) == letter ? static_cast<std::int32_t>(it - l.items.begin()) : -1;
}

void letter_search(std::int16_t index, unsigned char letter)
{
    ListBox& l = *record(index);
    const Geometry g = geometry(l);
    // Without a highlight this is the item before top, so the search begins at top itself. The
    // check below keeps current + 1 within the list, as first_with needs.
    const std::int32_t current = l.top + l.selected - 1;
    if (current >= item_count(l)) {
        error_buzz();
        return;
    }
    std::int32_t target = first_with(l, current + 1, letter);
    if (target < 0) {
        const std::int32_t first = first_with(l, 0, letter);
        // If items 5 to 7 share the letter and 7 is current, the search wraps to 5. If 7 is the
        // only one, first equals current and the buzzer sounds.
        if (first < 0 || first >= current) {
            error_buzz();
            return;
        }
        target = first; // wrap around to the first item with that letter
    }
    // Bring the target to the top when it is out of view or near the end of the window; when
    // every item fits there is nothing to scroll.
    const bool too_far = last_top(l, g) > 0 && target > l.top + g.h * g.k - 3;
    if (target < l.top || too_far) {
        // scroll may clamp this, so the slot is computed from top afterwards: with 20 items and 9
        // slots, target 15 ends with top at 12 and is selected as slot 4.
        l.top = target;
        l.selected = 0;
        scroll(index, SCROLL_KEEP);
        draw(index, true);
    }
    select_slot(index, target - l.top + 1);
}

void key(std::int16_t index, std::int16_t k)
{
    ListBox& l = *record(index);
    const Geometry g = geometry(l);
    // Left and Right move by one column of items, or by a single item when there is only one
    // column.
    const std::int32_t across = g.k > 1 ? g.h : 1;
    switch (k) {
    case KEY_ENTER: command(index, LIST_CHOSEN); return;
    case KEY_UP: move_selection(index, -1, SCROLL_LINE_BACK); return;
    case KEY_DOWN: move_selection(index, 1, SCROLL_LINE_FORWARD); return;
    case KEY_LEFT: move_selection(index, -across, SCROLL_LINE_BACK); return;
    case KEY_RIGHT: move_selection(index, across, SCROLL_LINE_FORWARD); return;
    case KEY_PAGE_UP: move_selection(index, -page_keys_step, SCROLL_PAGE_BACK); return;
    case KEY_PAGE_DOWN: move_selection(index, page_keys_step, SCROLL_PAGE_FORWARD); return;
    case KEY_HOME: move_selection(index, -page_keys_step, SCROLL_HOME); return;
    case KEY_END: move_selection(index, page_keys_step, SCROLL_END); return;
    default: break;
    }
    // The search uses the capital letter alone and compares bytes, so it finds items that begin
    // with a capital. Other keys go to the default handler.
    if ((k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z'))
        letter_search(index, static_cast<unsigned char>(std::toupper(k)));
    else
        default_handler(index, MSG_KEY, k, 0);
}

void add(ListBox& l, const char* text)
{
    // Inserting at the lower bound keeps the items in byte order, which the binary searches rely
    // on; a text already present is not added twice.
    const auto it = std::lower_bound(l.items.begin(), l.items.end(), text,
                                     [](const std::string& s, const char* t) { return s.compare(t) < 0; });
    if (it != l.items.end() && it->compare(text) == 0)
        return;
    try {
        l.items.insert(it, text);
    } catch (const std::bad_alloc&) {
        shut_down(out_of_memory);
    }
}

void remove(ListBox& l, const char* text)
{
    const auto it = std::lower_bound(l.items.begin(), l.items.end(), text,
                                     [](const std::string& s, const char* t) { return s.compare(t) < 0; });
    if (it != l.items.end() && it->compare(text) == 0)
        l.items.erase(it);
}

// The view points into items, so it is valid only until the list changes. It is empty when nothing
// is highlighted or the slot lies past the last item.
std::string_view highlighted_text(const ListBox& l)
{
    const std::int32_t item = l.top + l.selected - 1;
    if (l.selected == 0 || item < 0 || item >= item_count(l))
        return {};
    return l.items[static_cast<std::size_t>(item)];
}

} // namespace

std::int32_t item_count(const ListBox& list)
{
    return static_cast<std::int32_t>(list.items.size());
}

// Sorts the new texts once and merges them in one pass, which avoids shifting the items for each
// insertion. It does not repaint, so the caller must send MSG_DRAW.
void list_add_many(std::int16_t index, std::vector<std::string> texts)
{
    ListBox& l = *record(index);
    try {
        std::sort(texts.begin(), texts.end());
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
        if (l.items.empty()) {
            l.items = std::move(texts);
            return;
        }
        std::vector<std::string> merged;
        // Reserving the largest possible size first means that no allocation can fail once strings
        // are being moved out of the old list.
        merged.reserve(l.items.size() + texts.size());
        // Both inputs are sorted and free of duplicates, so a text found in both appears once: A,
        // C with B, C gives A, B, C.
        std::set_union(std::make_move_iterator(l.items.begin()), std::make_move_iterator(l.items.end()),
                       std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()),
                       std::back_inserter(merged));
        l.items = std::move(merged);
    } catch (const std::bad_alloc&) {
        shut_down(out_of_memory);
    }
}

std::int16_t list_box_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    ListBox* l = record(index);
    switch (message) {
    case MSG_OPEN:
        if (index + 1 <= current_dialog->count && current_dialog->targets != nullptr)
            current_dialog->targets[index + 1] = index; // the scroll bar that follows reports here
        l->top = 0;
        l->selected = 0;
        l->items.clear();
        return 0;
    case MSG_CLOSE:
        // Swapping with an empty vector gives the memory back, which clear() need not do.
        std::vector<std::string>().swap(l->items);
        return 0;
    case MSG_DRAW:
        claim_rect(l->rect, static_cast<std::uint16_t>(index));
        select_slot(index, 0);
        draw(index, false);
        return 0;
    case MSG_FOCUS_OUT:
        select_slot(index, 0);
        draw(index, false);
        return 0;
    case MSG_FOCUS_IN:
        draw(index, true);
        return 0;
    case MSG_KEY:
        key(index, p1);
        return 0;
    case MSG_MOUSE_DOWN:
    case MSG_MOUSE_MOVE:
        if (p1 != 0 && hit_test(p2, l->rect)) {
            // The slot comes from the column and row in p2: with h = 10 and columns 13 wide,
            // column 20 and row 4 give 10 * (19 / 13) + 4 = 14. select_slot refuses results beyond
            // the last slot or item.
            const Geometry g = geometry(*l);
            // The division truncates toward zero: the left frame column counts as column 0.
            select_slot(index, g.h * ((low_word(p2) - 1) / g.cw) + high_word(p2));
        }
        return 0;
    // The command goes out before the highlight is cleared, so the receiver can still ask for the
    // chosen text.
    case MSG_DOUBLE_CLICK:
        if (l->selected != 0)
            command(index, LIST_CHOSEN);
        select_slot(index, 0);
        draw(index, false);
        return 0;
    case MSG_GET_TEXT:
        return copy_text_to(highlighted_text(*l), p1, p2);
    case MSG_LIST_ADD:
    case MSG_LIST_REMOVE:
        // A null text changes nothing, though a nonzero p1 still repaints. With p1 = 0 a caller
        // can change several items and draw once at the end.
        if (const char* text = p2_pointer<const char>(p2)) {
            if (message == MSG_LIST_ADD)
                add(*l, text);
            else
                remove(*l, text);
        }
        if (p1 != 0)
            draw(index, false);
        return 0;
    // Neither repaints nor resets selected; the MSG_DRAW that should follow, as in fill_file_list,
    // does both.
    case MSG_LIST_CLEAR:
        set_scroll_pos(static_cast<std::int16_t>(index + 1), 0, 1);
        l->top = 0;
        std::vector<std::string>().swap(l->items);
        return 0;
    case MSG_SCROLL_H:
    case MSG_SCROLL_V:
        scroll(index, p1);
        draw(index, false);
        return 0;
    default:
        return default_handler(index, message, p1, p2);
    }
}

// The position, highlight and items are set up by MSG_OPEN, not here. A column count below 1 is
// treated as 1 by geometry.
ListBox make_list_box(Rect rect, std::int16_t id, std::int16_t columns)
{
    ListBox l;
    l.handler = list_box_handler;
    l.rect = rect;
    l.id = id;
    l.columns = columns;
    return l;
}
