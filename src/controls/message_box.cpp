/*
 * Builds a dialog in local variables from a title, text lines and a button set, runs it and
 * returns its result. Entry 1 of the control table is the box itself; the buttons, the title label
 * and the line labels follow, and their commands are directed to entry 1. message_box_handler
 * turns those commands, keys and the end of a voice into an answer stored in the current dialog.
 * The set in box_button_set decides what they mean and must be stored before the dialog runs; it
 * and the button records are shared, so boxes cannot be nested.
 */
#include "controls/message_box.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <new>
#include <vector>

#include "controls/buttons.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

// Indexed by answer id less one: ANSWER_YES is 6 and finds "Yes" at index 5. The order must follow
// the ANSWER_ values.
const char* const button_names[10] = {"OK",  "Cancel", "Abort", "Retry", "Ignore",
                                      "Yes", "No",     "Stop",  "Pause", "Continue"};
std::int16_t box_button_set = 0;

namespace {

constexpr std::int16_t box_focus_color = 0x4F;
constexpr std::uint16_t label_color = 0x70;
constexpr std::uint16_t label_focus_color = 0x07;
constexpr std::uint16_t button_color = 0x70;
constexpr std::uint16_t button_focus_color = 0x7E;
constexpr std::int16_t title_id = 10;
constexpr std::int16_t button_width = 9;
constexpr std::int16_t out_of_memory = -88;

// The answers (button ids) of each set, left to right.
struct ButtonSet {
    // How many entries of ids are in use, from the left; the rest are 0.
    std::int16_t count;
    std::array<std::int16_t, 3> ids;
};

// Indexed by the BUTTONS_ values, so the rows must stay in that order.
constexpr std::array<ButtonSet, 8> button_sets = {{
    {1, {ANSWER_OK, 0, 0}},
    {2, {ANSWER_OK, ANSWER_CANCEL, 0}},
    {3, {ANSWER_ABORT, ANSWER_RETRY, ANSWER_IGNORE}},
    {3, {ANSWER_YES, ANSWER_NO, ANSWER_CANCEL}},
    {2, {ANSWER_YES, ANSWER_NO, 0}},
    {2, {ANSWER_RETRY, ANSWER_CANCEL, 0}},
    {1, {ANSWER_CANCEL, 0, 0}},
    {3, {ANSWER_STOP, ANSWER_PAUSE, ANSWER_CONTINUE}},
}};

// Shared by every box: only one box is ever open.
std::array<PushButton, 3> box_buttons;

// Left columns of the buttons, relative to the box's middle column c.
constexpr std::int16_t button_offsets[3][3] = {{-4, 0, 0}, {-10, 2, 0}, {-16, -4, 8}};

void end_box(std::int32_t answer)
{
    // Stores the answer and nothing more; the dialog must be the current one.
    current_dialog->result = answer;
}

// A letter key's answer in the current set; 0 when the key means nothing there.
std::int32_t letter_answer(int key)
{
    // The numbers below are BUTTONS_ values. 'y' gives ANSWER_YES in sets 3 and 4 and 0 in set 1.
    // Set 7 does not get here, as box_key deals with its letters itself.
    const int set = box_button_set;
    switch (std::toupper(key)) {
    case 'A': return set == 2 ? ANSWER_ABORT : 0;
    case 'C': return (set == 1 || set == 3 || set == 5) ? ANSWER_CANCEL : 0;
    case 'I': return set == 2 ? ANSWER_IGNORE : 0;
    case 'N': return (set == 3 || set == 4) ? ANSWER_NO : 0;
    case 'O': return (set == 0 || set == 1) ? ANSWER_OK : 0;
    case 'R': return (set == 2 || set == 5) ? ANSWER_RETRY : 0;
    case 'Y': return (set == 3 || set == 4) ? ANSWER_YES : 0;
    default: return 0;
    }
}

void box_key(std::int16_t key)
{
    const bool voice_box = box_button_set == BUTTONS_STOP_PAUSE_CONTINUE;
    // These keys answer ANSWER_CANCEL in every set, also in those without a Cancel button, so a
    // caller that offers only OK, or Yes and No, must expect that answer too.
    if (key == KEY_ENTER || key == KEY_ESC || key == KEY_SPACE) {
        if (voice_box)
            voice_stop();
        end_box(ANSWER_CANCEL);
        return;
    }
    // std::toupper is defined only for unsigned char values and EOF, so key codes outside 0 to 255
    // must stop here.
    if (key < 0 || key > 255)
        return;
    // Pause and continue leave the box open. Stopping ends it with ANSWER_CANCEL, so the caller
    // sees the same answer however the voice box is left.
    if (voice_box) {
        switch (std::toupper(key)) {
        case 'C': voice_continue(); break;
        case 'P': voice_pause(); break;
        case 'S':
            voice_stop();
            end_box(ANSWER_CANCEL);
            break;
        default: break;
        }
        return;
    }
    // 0 means the letter has no button in this set; the result then stays untouched.
    if (const std::int32_t answer = letter_answer(key))
        end_box(answer);
}

void box_command(std::int16_t id)
{
    // In the ordinary sets the button's id is the answer itself; the voice set has to translate
    // its ids into actions first.
    if (box_button_set != BUTTONS_STOP_PAUSE_CONTINUE) {
        end_box(id);
        return;
    }
    switch (id) {
    case ANSWER_STOP:
        voice_stop();
        end_box(ANSWER_CANCEL);
        break;
    case ANSWER_PAUSE: voice_pause(); break;
    case ANSWER_CONTINUE: voice_continue(); break;
    default: break;
    }
}

Label line_label(std::int16_t row, std::int16_t inner_width, const char* text, std::int16_t id)
{
    const auto len = static_cast<std::int16_t>(std::strlen(text));
    Label l;
    l.handler = label_handler;
    // Centres the text with a spare cell at either side: an inner width of 40 and a length of 9
    // give columns 15 to 25, 11 cells. The label keeps the text pointer, so the text must live as
    // long as the dialog.
    l.rect = Rect{static_cast<std::int16_t>((inner_width - (len + 1)) / 2), row,
                  static_cast<std::int16_t>((inner_width + len + 1) / 2), row, label_color, label_focus_color};
    l.id = id;
    l.text = text;
    l.framed = 0;
    return l;
}

} // namespace

std::int16_t message_box_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t)
{
    switch (message) {
    case MSG_DRAW:
        claim_rect(current_dialog->rect, static_cast<std::uint16_t>(index));
        draw_control_box(index, BOX_SHADOW | BOX_FRAME);
        break;
    case MSG_COMMAND:
        box_command(p1);
        break;
    case MSG_KEY:
        box_key(p1);
        break;
    case MSG_FOCUS_IN:
        // The box itself does not hold the focus; it hands it on to a control.
        focus_step(index, 0);
        break;
    case MSG_VOICE_DONE:
        if (box_button_set == BUTTONS_STOP_PAUSE_CONTINUE)
            end_box(ANSWER_CANCEL);
        break;
    default:
        break;
    }
    return 0;
}

std::int32_t message_box_lines(std::int16_t, std::int16_t line_count, const char* const* lines, const char* title,
                               std::int16_t button_set, std::uint16_t color)
{
    // An unknown set becomes a plain OK box, which also keeps the table index below in range.
    if (button_set < 0 || button_set >= static_cast<std::int16_t>(button_sets.size()))
        button_set = BUTTONS_OK;
    box_button_set = button_set;
    const ButtonSet& set = button_sets[static_cast<std::size_t>(button_set)];
    const std::int16_t buttons = set.count;
    const std::int16_t n = std::max<std::int16_t>(line_count, 0);
    if (title == nullptr)
        title = "Error!";

    Dialog box;
    std::vector<Control*> table;
    std::vector<std::int16_t> targets;
    std::vector<Label> labels;
    try {
        // Entry 0 is unused and entry 1 is the box, followed by the buttons, the title and n
        // lines: two buttons and one line make 6 entries.
        table.assign(static_cast<std::size_t>(buttons + 3 + n), nullptr);
        targets.assign(table.size(), 1);
        // Room for the title and n lines is taken here, so the later push_back calls need no
        // memory outside this try block.
        labels.reserve(static_cast<std::size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
        shut_down(out_of_memory);
        return 0;
    }

    std::int32_t longest = 0;
    for (std::int16_t j = 0; j < n; ++j)
        longest = std::max<std::int32_t>(longest, static_cast<std::int32_t>(std::strlen(lines[j])));
    const auto title_len = static_cast<std::int32_t>(std::strlen(title));
    // Ten cells a button keep the widest row inside: three buttons and short texts give w = 39.
    // With screen_cols at 80 that is columns 20 to 59, 40 cells, and the buttons fill 4 to 36 of
    // them.
    const std::int32_t w = std::max({longest, title_len, static_cast<std::int32_t>(10 * buttons)}) + 9;
    const std::int32_t h = n + 6;

    box.handler = message_box_handler;
    box.rect = Rect{static_cast<std::int16_t>((screen_cols - w) / 2), static_cast<std::int16_t>((screen_rows - h) / 2),
                    static_cast<std::int16_t>((screen_cols + w) / 2), static_cast<std::int16_t>((screen_rows + h) / 2),
                    color, box_focus_color};
    box.id = 0;
    // The highest index in use, not the number of entries, since entry 0 is empty.
    box.count = static_cast<std::int16_t>(table.size() - 1);
    box.controls = table.data();
    box.targets = targets.data();
    targets[0] = targets[1] = 0;
    table[1] = &box;

    const auto inner = static_cast<std::int16_t>(box.rect.x2 - box.rect.x1 + 1);
    const auto middle = static_cast<std::int16_t>(inner / 2);
    const auto button_row = static_cast<std::int16_t>(n + 3);
    for (std::int16_t b = 0; b < buttons; ++b) {
        PushButton& button = box_buttons[static_cast<std::size_t>(b)];
        const std::int16_t id = set.ids[static_cast<std::size_t>(b)];
        // The offsets lie 12 apart and a button is 9 wide, which leaves 3 cells between
        // neighbours.
        const auto left = static_cast<std::int16_t>(middle + button_offsets[buttons - 1][b]);
        button.handler = push_button_handler;
        button.rect = Rect{left, button_row, static_cast<std::int16_t>(left + button_width - 1), button_row,
                           button_color, button_focus_color};
        button.id = id;
        button.text = button_names[id - 1];
        table[static_cast<std::size_t>(2 + b)] = &button;
    }
    labels.push_back(line_label(0, inner, title, title_id));
    // Line rows start at 2, leaving row 1 blank under the title. One line stands on row 2 and the
    // buttons on row 4.
    for (std::int16_t j = 0; j < n; ++j)
        labels.push_back(line_label(static_cast<std::int16_t>(j + 2), inner, lines[j], 0));
    // The addresses are taken once the vector is complete, so no later growth can move the labels.
    for (std::size_t k = 0; k < labels.size(); ++k)
        table[static_cast<std::size_t>(buttons) + 2 + k] = &labels[k];

    return run_dialog(&box);
}

std::int32_t message_box(std::int16_t index, const char* text, const char* title, std::int16_t button_set)
{
    // The text must not be null, as its length is measured; a null title is replaced.
    const char* lines[1] = {text};
    return message_box_lines(index, 1, lines, title, button_set, COLOR_ERROR_BOX);
}

void watch_voice_done()
{
    if (voice_status.load() == 0)
        voice_done_flag = 1;
}
