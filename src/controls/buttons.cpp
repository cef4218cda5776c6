/*
 * Draws four kinds of dialog controls and answers their messages. A handler gets a control's
 * index, looks up its record and draws from it, in the focus colour or the plain one. Push buttons
 * and radio buttons send their id as a command when the mouse is released over them, while labels
 * and group frames pass the focus on. A radio button does not switch itself: whoever receives the
 * command does that through set_check.
 */
#include "controls/buttons.h"

#include <cstring>

#include "ui/dialog.h"
#include "ui/screen.h"

// Indexed by state, off then on. Both are five characters wide, which the place of the radio
// button's text relies on.
const char* const radio_glyphs[2] = {" ( ) ", " (\xFE) "};

namespace {

// The cast is not checked: the index must belong to a control of the asked kind, which holds when
// the record's own handler calls this.
template <typename Kind>
Kind* record(std::int16_t index)
{
    return static_cast<Kind*>(control_at(index));
}

// The record's rectangle in the colour of the chosen look.
Rect in_look(const Control& c, bool focused)
{
    Rect r = c.rect;
    r.color = focused ? c.rect.focus_color : c.rect.color;
    return r;
}

void command(std::int16_t index)
{
    send_message(command_target(index), MSG_COMMAND, control_at(index)->id, 0);
}

void draw_push_button(std::int16_t index, bool focused)
{
    const PushButton* b = record<PushButton>(index);
    const Rect r = in_look(*b, focused);
    const auto owner = static_cast<std::uint16_t>(index);
    draw_box(r, 0, owner);
    if (b->text != nullptr)
        put_text(centred_column(r.x1, r.x2, static_cast<std::int32_t>(std::strlen(b->text))), r.y1, b->text, r.color,
                 owner);
}

void draw_label(std::int16_t index)
{
    const Label* l = record<Label>(index);
    // A label without text leaves before claiming its rectangle, so it takes no cells of the
    // screen.
    if (l->text == nullptr)
        return;
    claim_rect(l->rect, static_cast<std::uint16_t>(index));
    draw_control_box(index, l->framed != 0 ? BOX_FRAME : 0);
    // The middle row, or the lower of two middle ones: rows 3 to 5 give 3 + 3 / 2 = 4, rows 3 to 6
    // give 3 + 4 / 2 = 5.
    const auto row = static_cast<std::int16_t>(l->rect.y1 + (l->rect.y2 - l->rect.y1 + 1) / 2);
    put_text(centred_column(l->rect.x1, l->rect.x2, static_cast<std::int32_t>(std::strlen(l->text))), row, l->text,
             l->rect.color, static_cast<std::uint16_t>(index));
}

void draw_radio_button(std::int16_t index, bool focused)
{
    const RadioButton* b = record<RadioButton>(index);
    const Rect r = in_look(*b, focused);
    const auto owner = static_cast<std::uint16_t>(index);
    claim_rect(r, owner);
    fill_rect(r, ' ', owner);
    put_text(r.x1, r.y1, radio_glyphs[b->state != 0 ? 1 : 0], r.color, owner);
    // Five columns on, just behind the glyph.
    if (b->text != nullptr)
        put_text(static_cast<std::int16_t>(r.x1 + 5), r.y1, b->text, r.color, owner);
}

} // namespace

// The text is not copied, so it must live as long as the record. The same holds for the other make
// functions here.
PushButton make_push_button(Rect rect, std::int16_t id, const char* text)
{
    PushButton b;
    b.handler = push_button_handler;
    b.rect = rect;
    b.id = id;
    b.text = text;
    return b;
}

Label make_label(Rect rect, std::int16_t id, const char* text, std::int16_t framed)
{
    Label l;
    l.handler = label_handler;
    l.rect = rect;
    l.id = id;
    l.text = text;
    l.framed = framed;
    return l;
}

GroupFrame make_group_frame(Rect rect, std::int16_t id, const char* title)
{
    GroupFrame g;
    g.handler = group_frame_handler;
    g.rect = rect;
    g.id = id;
    g.title = title;
    return g;
}

RadioButton make_radio_button(Rect rect, std::int16_t id, const char* text, std::int16_t state)
{
    RadioButton r;
    r.handler = radio_button_handler;
    r.rect = rect;
    r.id = id;
    r.text = text;
    r.state = state;
    return r;
}

std::int16_t centred_column(std::int16_t x1, std::int16_t x2, std::int32_t n)
{
    // Columns 10 to 19 with 5 characters leave 5 spare, half is 2, and the text starts at 12. With
    // 13 characters, spare is -3 and half is -2, so it starts at 8; plain division would cut
    // toward zero and give 9.
    const std::int32_t spare = (x2 - x1 + 1) - n;
    // Rounded down, also when the text is wider than the space.
    const std::int32_t half = spare >= 0 ? spare / 2 : -((-spare + 1) / 2);
    return static_cast<std::int16_t>(x1 + half);
}

std::int16_t push_button_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    PushButton* b = record<PushButton>(index);
    switch (message) {
    case MSG_DRAW:
    case MSG_FOCUS_OUT:
        // Drawing and losing the focus share this path, so the rectangle is claimed anew both
        // times. Gaining the focus only redraws.
        claim_rect(b->rect, static_cast<std::uint16_t>(index));
        draw_push_button(index, false);
        return 0;
    case MSG_FOCUS_IN:
        draw_push_button(index, true);
        return 0;
    case MSG_MOUSE_UP:
        // Releasing the mouse outside the button sends nothing, so a press can be called off by
        // moving away.
        if (hit_test(p2, b->rect))
            command(index);
        return 0;
    case MSG_SET_TEXT:
        return 0; // a button keeps the text of its record
    default:
        return default_handler(index, message, p1, p2);
    }
}

std::int16_t label_handler(std::int16_t index, std::int16_t message, std::int16_t, std::intptr_t p2)
{
    switch (message) {
    case MSG_DRAW:
        draw_label(index);
        break;
    case MSG_SET_TEXT:
        // The pointer itself is kept, so the caller's text must outlive its use by the label.
        record<Label>(index)->text = p2_pointer<const char>(p2);
        draw_label(index);
        break;
    case MSG_FOCUS_IN:
        // A label has no focused look and hands the focus to focus_step instead of keeping it.
        focus_step(index, 0);
        break;
    default:
        break;
    }
    return 0;
}

std::int16_t group_frame_handler(std::int16_t index, std::int16_t message, std::int16_t, std::intptr_t)
{
    switch (message) {
    case MSG_DRAW: {
        const GroupFrame* g = record<GroupFrame>(index);
        const auto owner = static_cast<std::uint16_t>(index);
        claim_rect(g->rect, owner);
        draw_control_box(index, BOX_FRAME);
        // Drawn after the box, because the title shares the top row with the frame and would be
        // overwritten by it.
        if (g->title != nullptr)
            put_text(centred_column(g->rect.x1, g->rect.x2, static_cast<std::int32_t>(std::strlen(g->title))),
                     g->rect.y1, g->title, g->rect.color, owner);
        break;
    }
    case MSG_FOCUS_IN:
        focus_step(index, 0);
        break;
    default:
        break;
    }
    return 0;
}

std::int16_t radio_button_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    switch (message) {
    case MSG_DRAW:
    case MSG_FOCUS_OUT:
        draw_radio_button(index, false);
        return 0;
    case MSG_FOCUS_IN:
    // Pressing shows the focused look but leaves the state alone.
    case MSG_MOUSE_DOWN:
        draw_radio_button(index, true);
        return 0;
    case MSG_MOUSE_UP:
        if (hit_test(p2, record<RadioButton>(index)->rect))
            command(index);
        return 0;
    default:
        return default_handler(index, message, p1, p2);
    }
}

// Changes this one button. Turning off the others of a group takes a call for each of them. An id
// that is not found, index 0, is ignored.
void set_check(std::int16_t id, std::int16_t state)
{
    const std::int16_t index = find_control(id);
    if (index == 0)
        return;
    record<RadioButton>(index)->state = state;
    // MSG_DRAW paints the unfocused look, even if the button has the focus.
    send_message(index, MSG_DRAW, 0, 0);
}
