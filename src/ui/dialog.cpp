/*
 * Delivers messages to the entries of the current dialog by table index, and nests modal dialogs
 * on top of each other. Entry 1 stands for the dialog itself, and its controls follow from 2.
 * Nearly everything here resolves an index through current_dialog, so that pointer must be right
 * before a message is sent. run_dialog links a dialog into the parent/child chain, opens it, runs
 * the event loop and then puts the caller's dialog and focus back; redraw_all paints along the
 * same chain.
 */
#include "ui/dialog.h"

#include <cstring>

#include "ui/application.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

Dialog* current_dialog = nullptr;
std::int16_t focus_index = 0;
std::int16_t focus_direction = 1;

enum : std::int16_t { MSG_LOAD = 15 };

// The table counts from 1, so it needs count + 1 slots. Index 0, an index out of range and an
// empty slot all give null, which lets callers pass on a failed lookup unchecked.
Control* control_at(std::int16_t index)
{
    if (current_dialog == nullptr || current_dialog->controls == nullptr || index <= 0 ||
        index > current_dialog->count)
        return nullptr;
    return current_dialog->controls[index];
}

std::int16_t command_target(std::int16_t index)
{
    if (control_at(index) == nullptr || current_dialog->targets == nullptr)
        return 0;
    return current_dialog->targets[index];
}

std::int16_t send_message(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    Control* c = control_at(index);
    if (c == nullptr || c->handler == nullptr)
        return 0;
    return c->handler(index, message, p1, p2);
}

// The first entry with the id wins. When none has it the answer is 0, and a message sent there is
// dropped with result 0.
std::int16_t find_control(std::int16_t id)
{
    if (current_dialog == nullptr)
        return 0;
    for (std::int16_t i = 1; i <= current_dialog->count; ++i) {
        const Control* c = control_at(i);
        if (c != nullptr && c->id == id)
            return i;
    }
    return 0;
}

std::int16_t send_to_id(std::int16_t id, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    return send_message(find_control(id), message, p1, p2);
}

std::int16_t set_control_text(std::int16_t id, const char* text)
{
    return send_to_id(id, MSG_SET_TEXT, 0, pointer_p2(text));
}

std::int16_t get_control_text(std::int16_t id, char* buffer, std::int16_t size)
{
    return send_to_id(id, MSG_GET_TEXT, size, pointer_p2(buffer));
}

void load_control(std::int16_t id, std::int16_t p1, std::intptr_t data)
{
    const std::int16_t index = find_control(id);
    send_message(index, MSG_LOAD, p1, data);
    send_message(index, MSG_DRAW, 0, 0);
}

namespace {

// Index 0 stands for the last entry, and anything past the last (compared unsigned, so negative
// indexes too) for the dialog itself.
std::int16_t wrap_focus(std::int16_t index, std::int16_t count)
{
    if (index == 0)
        return count;
    // With 5 entries, 6 becomes 1, and so does -1, which compares as 65535.
    if (static_cast<std::uint16_t>(index) > static_cast<std::uint16_t>(count))
        return 1;
    return index;
}

bool can_take_focus(std::int16_t index)
{
    const Control* c = control_at(index);
    return c != nullptr && c->handler != nullptr;
}

} // namespace

std::int16_t set_focus(std::int16_t index, std::int16_t by_mouse)
{
    const std::int16_t previous = focus_index;
    if (index == focus_index)
        return previous;
    const std::int16_t count = current_dialog != nullptr ? current_dialog->count : 0;
    index = wrap_focus(index, count);
    // An empty slot of the table is passed over in the direction the focus last moved, as a label
    // passes the focus on: keys sent to it would reach nobody.
    for (std::int16_t tries = 0; !can_take_focus(index) && tries <= count; ++tries)
        index = wrap_focus(static_cast<std::int16_t>(index + focus_direction), count);
    // With no entry able to take it, the focus stays put and neither focus message goes out.
    if (!can_take_focus(index))
        return previous;
    // Changed before either message is sent, so a handler that moves the focus on from within
    // MSG_FOCUS_IN starts from the new index and its choice is not overwritten.
    focus_index = index;
    send_message(previous, MSG_FOCUS_OUT, 0, 0);
    send_message(index, MSG_FOCUS_IN, by_mouse, 0);
    return previous;
}

// A step of 0 repeats the last direction.
void focus_step(std::int16_t index, std::int16_t step)
{
    if (step != 0)
        focus_direction = step;
    set_focus(static_cast<std::int16_t>(index + focus_direction), 0);
}

std::int16_t default_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    Control* c = control_at(index);
    switch (message) {
    case MSG_KEY:
        default_key(index, p1);
        break;
    case MSG_MOVE:
        // p2 holds the new corner, x in the low word and y in the high; move_rect takes the
        // distance, so the size is kept.
        if (c != nullptr)
            move_rect(c->rect, static_cast<std::int16_t>(low_word(p2) - c->rect.x1),
                      static_cast<std::int16_t>(high_word(p2) - c->rect.y1));
        break;
    case MSG_RESIZE:
        if (c != nullptr) {
            // Both edges belong to the rectangle: x1 = 10 with width 5 gives x2 = 14.
            c->rect.x2 = static_cast<std::int16_t>(c->rect.x1 + low_word(p2) - 1);
            c->rect.y2 = static_cast<std::int16_t>(c->rect.y1 + high_word(p2) - 1);
        }
        break;
    default:
        break;
    }
    return 0;
}

void default_key(std::int16_t index, std::int16_t key)
{
    switch (key) {
    case KEY_TAB:
    case KEY_DOWN:
    case KEY_RIGHT:
        focus_step(index, 1);
        return;
    case KEY_SHIFT_TAB:
    case KEY_UP:
    case KEY_LEFT:
        focus_step(index, -1);
        return;
    default:
        break;
    }
    const Control* c = control_at(index);
    if (c == nullptr)
        return;
    // Enter and Space reach the target as a command carrying this control's id, other keys as they
    // are. A target that also falls back on this function passes the key to its own target, so
    // such a chain must not form a loop.
    const std::int16_t target = command_target(index);
    if (key == KEY_ENTER || key == KEY_SPACE)
        send_message(target, MSG_COMMAND, c->id, 0);
    else
        send_message(target, MSG_KEY, key, 0);
}

// The point is relative to the rectangle's top left corner. For columns 10 to 14, x from 0 to 4
// hits.
std::int16_t hit_test(std::intptr_t point, const Rect& rect)
{
    const std::int16_t x = low_word(point);
    const std::int16_t y = high_word(point);
    return (x >= 0 && x <= rect.x2 - rect.x1 && y >= 0 && y <= rect.y2 - rect.y1) ? 1 : 0;
}

void draw_control_box(std::int16_t index, std::int16_t flags)
{
    if (const Control* c = control_at(index))
        draw_box(c->rect, flags, static_cast<std::uint16_t>(index));
}

void control_text_at(std::int16_t index, std::int16_t col, std::int16_t row, char* text)
{
    const Control* c = control_at(index);
    if (c == nullptr)
        return;
    const std::int32_t x = c->rect.x1 + col;
    const std::int32_t room = c->rect.x2 - x; // cells from x up to x2 - 1
    // Cuts the caller's buffer in place, so it must be writable. With x1 = 10, x2 = 20 and col =
    // 2, 8 characters remain; with no room the text becomes empty.
    if (static_cast<std::int32_t>(std::strlen(text)) > room)
        text[room > 0 ? room : 0] = '\0';
    put_text(static_cast<std::int16_t>(x), static_cast<std::int16_t>(c->rect.y1 + row), text, c->rect.color,
             static_cast<std::uint16_t>(index));
}

Dialog make_dialog(Handler handler, Rect rect, std::int16_t count, std::int16_t* targets, Control** controls)
{
    Dialog d;
    d.handler = handler;
    d.rect = rect;
    d.id = 0;
    d.count = count;
    d.targets = targets;
    d.controls = controls;
    return d;
}

void open_dialog(Dialog* d)
{
    if (d == nullptr)
        return;
    // Sent while current_dialog is still the old one, so the control losing the focus hears of it.
    send_message(focus_index, MSG_FOCUS_OUT, 0, 0);
    focus_index = 1;
    current_dialog = d;
    // Controls get MSG_OPEN with positions relative to the dialog, and only then move to screen
    // positions. Entry 1 comes last, so MSG_INIT finds the controls open and in place.
    for (std::int16_t i = 2; i <= d->count; ++i) {
        send_message(i, MSG_OPEN, 0, 0);
        if (Control* c = control_at(i))
            move_rect(c->rect, d->rect.x1, d->rect.y1);
    }
    send_message(1, MSG_OPEN, 0, 0);
    send_message(1, MSG_INIT, 0, 0);
    redraw_all();
}

// The messages go through current_dialog, so d must still be the current dialog here.
void close_dialog(Dialog* d)
{
    if (d == nullptr)
        return;
    if (d->parent != nullptr)
        d->parent->child = d->child;
    if (d->child != nullptr)
        d->child->parent = d->parent;
    send_message(focus_index, MSG_FOCUS_OUT, 0, 0);
    // Takes the opening offset off again; otherwise the controls would shift further each time the
    // same record is opened.
    for (std::int16_t i = 2; i <= d->count; ++i) {
        send_message(i, MSG_CLOSE, 0, 0);
        if (Control* c = d->controls != nullptr ? d->controls[i] : nullptr)
            move_rect(c->rect, static_cast<std::int16_t>(-d->rect.x1), static_cast<std::int16_t>(-d->rect.y1));
    }
    send_message(1, MSG_CLOSE, 0, 0);
}

std::int32_t run_dialog(Dialog* d)
{
    const std::int16_t saved_focus = focus_index;
    // Linked before opening, because open_dialog redraws along the child chain and would leave the
    // new dialog out. A current dialog must already exist.
    current_dialog->child = d;
    d->parent = current_dialog;
    Dialog* const saved_dialog = current_dialog;
    open_dialog(d);
    flush_screen();
    // Cleared after opening, so a result set during MSG_OPEN or MSG_INIT does not count.
    d->result = 0;
    run_event_loop(&d->result);
    close_dialog(current_dialog);
    // Restored only after closing, whose messages belong to the closed dialog, and before
    // redraw_all, which sends MSG_FOCUS_IN to the caller's focused entry.
    current_dialog = saved_dialog;
    focus_index = saved_focus;
    redraw_all();
    flush_screen();
    return d->result;
}

void redraw_all()
{
    Dialog* const saved = current_dialog;
    if (owner_map)
        std::memset(owner_map.get(), 0, static_cast<std::size_t>(screen_cols) * screen_rows);
    fill_run(0, 0, static_cast<std::int32_t>(screen_cols) * screen_rows, COLOR_DESKTOP, CH_DESKTOP, 0);
    // Paints from the main window up, so later dialogs cover earlier ones. current_dialog follows
    // along because send_message looks the entries up there.
    for (Dialog* d = &main_window; d != nullptr; d = d->child) {
        current_dialog = d;
        for (std::int16_t i = 1; i <= d->count; ++i)
            send_message(i, MSG_DRAW, 0, 0);
    }
    current_dialog = saved;
    send_message(focus_index, MSG_FOCUS_IN, 0, 0);
}
