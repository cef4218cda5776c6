/*
 * Edits one row of text inside a control. Messages arrive at the handler, which sends keys on to
 * the editing functions; these change the buffer and caret, and the field is then redrawn. Editing
 * may leave the caret out of range for a moment, since drawing brings it back between the first
 * and the last allowed column. MSG_OPEN has to come before a text is set, because it empties the
 * buffer. The flag for replacing a preset text is shared by all fields.
 */
#include "controls/entry_field.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "controls/text_fit.h"
#include "ui/console_services.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

// One flag for all fields, not one for each: opening any field sets it, and most editing keys in
// any field clear it.
std::int16_t replace_pending = 0;

namespace {

constexpr std::int16_t out_of_memory = -76;
constexpr std::uint8_t caption_bar = 0xB3;

EntryField* record(std::int16_t index)
{
    return static_cast<EntryField*>(control_at(index));
}

std::int16_t caption_length(const EntryField& f)
{
    return static_cast<std::int16_t>(f.label != nullptr ? std::strlen(f.label) : 0);
}

// The first column of the text.
std::int16_t text_column(const EntryField& f)
{
    // A blank, the caption, a blank and the bar come first. With x1 = 10 and a caption of 4, the
    // caption takes 11 to 14, the bar 16, and the text starts at 17.
    return static_cast<std::int16_t>(f.rect.x1 + caption_length(f) + 3);
}

// The caret's last allowed column: on the last character of a full text.
std::int16_t last_caret_column(const EntryField& f)
{
    return static_cast<std::int16_t>(std::max(entry_capacity(f) - 1, 0));
}

std::int16_t text_length(const EntryField& f)
{
    return static_cast<std::int16_t>(f.buffer.size());
}

void refusal_beep()
{
    tone(1440, 0.1);
}

void show_cursor_shape(const EntryField& f)
{
    set_cursor_shape(f.insert_mode == 1 ? CURSOR_INSERT_START : CURSOR_OVERWRITE_START, CURSOR_END);
}

void draw(std::int16_t index, bool focused)
{
    EntryField& f = *record(index);
    const auto owner = static_cast<std::uint16_t>(index);
    draw_box(f.rect, 0, owner);
    const std::int16_t caption = caption_length(f);
    if (f.label != nullptr)
        put_text(static_cast<std::int16_t>(f.rect.x1 + 1), f.rect.y1, f.label, f.rect.color, owner);
    const char bar[2] = {static_cast<char>(caption_bar), '\0'};
    put_text(static_cast<std::int16_t>(f.rect.x1 + caption + 2), f.rect.y1, bar, f.rect.color, owner);
    put_text(text_column(f), f.rect.y1, f.buffer.c_str(), focused ? f.rect.focus_color : f.rect.color, owner);
    // The one place that limits the caret. The key and mouse code relies on it: Left at column 0
    // makes -1, which becomes 0 here.
    f.cursor = std::clamp<std::int16_t>(f.cursor, 0, last_caret_column(f));
    // An unfocused field must not move the cursor, which the screen has just one of.
    if (focused)
        set_cursor_pos(static_cast<std::uint8_t>(text_column(f) + f.cursor), static_cast<std::uint8_t>(f.rect.y1));
}

void delete_at_caret(EntryField& f)
{
    // At or past the end there is nothing to delete, and erasing past the end would throw.
    if (f.cursor >= text_length(f)) {
        refusal_beep();
        return;
    }
    f.buffer.erase(static_cast<std::size_t>(f.cursor), 1);
}

void type_character(EntryField& f, char c)
{
    const std::int16_t n = text_length(f);
    if (f.cursor < n) {
        if (f.insert_mode == 1) {
            // Inserting makes the text longer, so a full field refuses it. Overwriting keeps the
            // length and needs no such check.
            if (n >= entry_capacity(f)) {
                refusal_beep();
                return;
            }
            f.buffer.insert(static_cast<std::size_t>(f.cursor), 1, c);
        } else {
            f.buffer[static_cast<std::size_t>(f.cursor)] = c;
        }
        ++f.cursor;
        return;
    }
    // Reached only with the caret at or past the end. An earlier caret movement has cleared the
    // flag, so an edited suggestion is kept.
    if (replace_pending) {
        f.buffer.clear();
        f.cursor = 0;
        replace_pending = 0;
    }
    // The caret is at or past the end: blanks fill the gap up to it.
    if (f.cursor >= entry_capacity(f)) {
        refusal_beep(); // only a field too narrow for any text gets here
        return;
    }
    // With "ab" and the caret at 5, typing x gives "ab", three blanks and x. With the caret right
    // at the end, this changes nothing.
    f.buffer.resize(static_cast<std::size_t>(f.cursor), ' ');
    f.buffer.push_back(c);
    ++f.cursor;
}

void key(std::int16_t index, std::int16_t k)
{
    EntryField& f = *record(index);
    switch (k) {
    case KEY_BACKSPACE:
        replace_pending = 0;
        // Steps left, then deletes there. With the caret beyond the end of the text, it just steps
        // back and may beep.
        if (f.cursor != 0) {
            --f.cursor;
            delete_at_caret(f);
        }
        break;
    case KEY_ENTER:
        replace_pending = 0;
        send_message(command_target(index), MSG_COMMAND, f.id, 0);
        break;
    case KEY_DELETE:
        replace_pending = 0;
        delete_at_caret(f);
        break;
    // Changing the mode leaves the pending replacement in force, unlike the other editing keys.
    case KEY_INSERT:
        f.insert_mode = static_cast<std::int16_t>(1 - f.insert_mode);
        show_cursor_shape(f);
        break;
    case KEY_END:
        replace_pending = 0;
        f.cursor = text_length(f);
        break;
    case KEY_RIGHT:
        // The caret may move past the end of the text, up to the field's last column; typing there
        // fills the gap.
        replace_pending = 0;
        ++f.cursor;
        break;
    case KEY_LEFT:
        replace_pending = 0;
        --f.cursor;
        break;
    case KEY_HOME:
        replace_pending = 0;
        f.cursor = 0;
        break;
    default:
        // Every character a DOS name can hold is typed, "~" of the short aliases included.
        if (k >= 32 && k <= 126)
            type_character(f, static_cast<char>(k));
        else
            default_handler(index, MSG_KEY, k, 0);
        break;
    }
    // A key that moved the focus away has had the field drawn unfocused already.
    if (focus_index == index)
        draw(index, true);
}

} // namespace

std::int16_t entry_capacity(const EntryField& field)
{
    // The four cells are the leading blank, the blank before the bar, the bar and a free last
    // column. Columns 10 to 39 with a caption of 4 give 30 - 4 - 4 = 22, text in 17 to 38. A
    // narrow field can give a negative number, so callers must limit it.
    return static_cast<std::int16_t>(field.rect.x2 - field.rect.x1 + 1 - caption_length(field) - 4);
}

std::int16_t entry_field_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    EntryField* f = record(index);
    switch (message) {
    case MSG_OPEN:
        f->insert_mode = 0;
        f->cursor = 0;
        try {
            f->buffer.clear();
            // Limited to 0 first, since a negative capacity would turn into a huge size.
            f->buffer.reserve(static_cast<std::size_t>(std::max<std::int16_t>(entry_capacity(*f), 0)));
        } catch (const std::bad_alloc&) {
            shut_down(out_of_memory);
        }
        replace_pending = 1;
        return 0;
    case MSG_CLOSE:
        // Swapping with an empty string gives the memory back, whereas clear() may keep it.
        std::string().swap(f->buffer);
        return 0;
    case MSG_DRAW:
        claim_rect(f->rect, static_cast<std::uint16_t>(index));
        draw(index, false);
        return 0;
    case MSG_FOCUS_IN:
        draw(index, true);
        show_cursor_shape(*f);
        return 0;
    case MSG_FOCUS_OUT:
        draw(index, false);
        hide_cursor();
        return 0;
    case MSG_SET_TEXT: {
        const char* text = p2_pointer<const char>(p2);
        const std::size_t n = text != nullptr ? std::strlen(text) : 0;
        const bool fits = n <= static_cast<std::size_t>(std::max<std::int16_t>(entry_capacity(*f), 0));
        f->buffer.assign(fits && text != nullptr ? text : "");
        // For a text that fills the field, drawing moves the caret back onto the last character.
        f->cursor = text_length(*f);
        f->insert_mode = 1;
        draw(index, false);
        return fits ? 1 : 0;
    }
    case MSG_GET_TEXT:
        return copy_text_to(f->buffer, p1, p2);
    case MSG_KEY:
        key(index, p1);
        return 0;
    case MSG_MOUSE_DOWN:
        if (high_word(p2) == 0) {
            // The column counts from the field's left edge: with a caption of 4, column 9 gives 9
            // - 4 - 3 = 2. A click on the caption gives a negative caret, which drawing turns into
            // 0.
            f->cursor = static_cast<std::int16_t>(low_word(p2) - caption_length(*f) - 3);
            draw(index, true);
        }
        return 0;
    default:
        return 0;
    }
}

EntryField make_entry_field(Rect rect, std::int16_t id, const char* label)
{
    EntryField f;
    f.handler = entry_field_handler;
    f.rect = rect;
    f.id = id;
    f.label = label;
    return f;
}
