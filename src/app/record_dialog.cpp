#include "app/record_dialog.h"

#include <algorithm>
#include <cstdio>

#include "app/open_file_dialog.h"
#include "app/overwrite_question.h"
#include "app/typed_name.h"
#include "app/voice_recording.h"
#include "app/wrapped_message.h"
#include "controls/buttons.h"
#include "controls/help_window.h"
#include "controls/message_box.h"
#include "controls/text_fit.h"
#include "pc/dos/dos.h"
#include "ui/dialog.h"
#include "ui/screen.h"

std::string record_name;
std::string name_at_open;
std::int16_t sample_rate = 8000;
char rate_text[8] = "";

namespace {

// Ids of the dialog's controls.
enum : std::int16_t {
    RECORD_RECORD_ID = 1,
    RECORD_UP_ID = 2,
    RECORD_DOWN_ID = 3,
    RECORD_HELP_ID = 4,
    RECORD_FILE_ID = 15,
    RECORD_CANCEL_ID = 26,
    RECORD_TITLE_ID = 40,
    RECORD_RATE_ID = 43,
};

constexpr const char* default_name = "untitled.voc";
constexpr const char* help_file = "sonatr.hlp";
constexpr std::uint16_t help_color = 0x70;
constexpr std::int16_t lowest_rate = 4000;
constexpr std::int16_t highest_rate = 11000;
constexpr std::int16_t rate_step = 1000;
// The top border's width less its right corner: the room the name is centred in.
constexpr std::size_t border_room = 44;
// The longest name that, centred so, stays clear of the border's corners.
constexpr std::size_t longest_name_shown = border_room - 2;
constexpr std::int16_t KEY_ALT_F = -33;

PushButton record_button = make_push_button(Rect{8, 12, 15, 12, 0x30, 0x0E}, RECORD_RECORD_ID, "Record");
PushButton file_button = make_push_button(Rect{19, 1, 24, 1, 0x30, 0x0E}, RECORD_FILE_ID, "File");
PushButton help_button = make_push_button(Rect{36, 12, 42, 12, 0x30, 0x0E}, RECORD_HELP_ID, "Help");
PushButton cancel_button = make_push_button(Rect{22, 12, 29, 12, 0x30, 0x0E}, RECORD_CANCEL_ID, "Cancel");
Label title_label = make_label(Rect{2, 0, 42, 0, 0x70, 0x70}, RECORD_TITLE_ID, "Recording Voice");
Label unused_label = make_label(Rect{2, 6, 30, 6, 0x4F, 0x4F}, 41, nullptr);
Label rate_caption = make_label(Rect{2, 8, 14, 8, 0x70, 0x30}, 42, "Sample Rate");
Label rate_label = make_label(Rect{15, 8, 20, 8, 0x70, 0x30}, RECORD_RATE_ID, nullptr);
PushButton up_button = make_push_button(Rect{24, 8, 26, 8, 0x30, 0x0E}, RECORD_UP_ID, "Up");
PushButton down_button = make_push_button(Rect{29, 8, 34, 8, 0x30, 0x0E}, RECORD_DOWN_ID, "Down");

constexpr std::int16_t control_count = 11;
Control* record_controls[control_count + 1] = {
    nullptr,       nullptr,      &record_button, &file_button, &help_button, &cancel_button,
    &title_label,  &unused_label, &rate_caption, &rate_label,  &up_button,   &down_button,
};
std::int16_t record_targets[control_count + 1] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The text the title label shows: record_name, shortened when it is wider than the border.
std::string shown_name;

// The name the user last agreed to record over, until a recording has gone into it.
std::string agreed_name;

// Shows record_name centred in the top border.
void show_record_name()
{
    // A name wider than the border keeps its drive and its last names around "...".
    shown_name = fit_text(record_name, longest_name_shown);
    const auto length = static_cast<std::int16_t>(shown_name.size());
    title_label.rect.x1 = static_cast<std::int16_t>(record_dialog.rect.x1 + (border_room - shown_name.size()) / 2);
    title_label.rect.x2 = static_cast<std::int16_t>(title_label.rect.x1 + length - 1);
    title_label.text = shown_name.c_str();
    redraw_all();
    flush_screen();
}

// Moves the rate by steps of 1000 Hz within 4000 to 11000 and shows it.
void step_sample_rate(std::int16_t steps)
{
    sample_rate = static_cast<std::int16_t>(
        std::clamp<int>(sample_rate + steps * rate_step, lowest_rate, highest_rate));
    std::snprintf(rate_text, sizeof rate_text, "%5d", sample_rate);
    rate_label.text = rate_text;
    redraw_all();
    flush_screen();
}

// Only the last name counts: a directory such as TAKES.OLD gives the file no extension.
void add_voc_extension()
{
    if (!has_extension(record_name)) {
        record_name += ".voc";
        show_record_name();
    }
}

// Chooses the file to record into through the Open File dialog. A typed name is completed to
// its full path the way the play dialog completes it. An existing file is recorded over only
// when the user answers Yes; No and Esc give back the name the dialog opened with.
void choose_record_file(std::int16_t index)
{
    open_pattern = "*.voc";
    if (run_dialog(&open_file_dialog) == 1) {
        record_name = accepted_name();
        show_record_name();
    }
    if (record_name.find(default_name) == std::string::npos) {
        const Overwrite answer = ask_overwrite(index, record_name);
        if (answer == Overwrite::refused) {
            record_name = name_at_open;
            show_record_name();
            return;
        }
        if (answer == Overwrite::agreed)
            agreed_name = record_name;
    }
    add_voc_extension();
}

// A file that is there when Record is pressed is recorded over only with the user's Yes, given
// now or when it was chosen: the default name, an earlier take and a file that appeared since
// are all asked for.
void record(std::int16_t index)
{
    if (record_name != agreed_name && !may_write_over(index, record_name))
        return;
    std::string text;
    start_voice_input(record_name, text);
    if (!text.empty()) {
        message_box_wrapped(index, text, "Recording Error", BUTTONS_OK);
        return;
    }
    agreed_name.clear();
    voice_record_box(index);
}

// Every opening starts from "untitled.voc" in the current directory and 8000 Hz.
void opening()
{
    std::string dir;
    if (pc::dos::get_cwd(dir) < 0)
        dir.clear();
    else if (dir.empty() || dir.back() != '\\')
        dir += '\\';
    record_name = dir + default_name;
    name_at_open = record_name;
    agreed_name.clear();
    show_record_name();
    sample_rate = 8000;
    step_sample_rate(0);
}

void command(std::int16_t index, std::int16_t id)
{
    switch (id) {
    case RECORD_RECORD_ID: record(index); break;
    case RECORD_UP_ID: step_sample_rate(1); break;
    case RECORD_DOWN_ID: step_sample_rate(-1); break;
    case RECORD_HELP_ID: help_window(index, help_file, help_color); break;
    case RECORD_FILE_ID: choose_record_file(index); break;
    case RECORD_CANCEL_ID: record_dialog.result = -1; break;
    default: break;
    }
}

void key(std::int16_t index, std::int16_t key)
{
    if (key >= 'a' && key <= 'z')
        key = static_cast<std::int16_t>(key - 'a' + 'A');
    switch (key) {
    case KEY_TAB: focus_step(index, 0); break;
    case KEY_ESC: record_dialog.result = -1; break;
    case KEY_F1: help_window(index, help_file, help_color); break;
    case KEY_ALT_F: choose_record_file(index); break;
    case 'C': set_focus(4, 0); break;  // the Help button
    case 'D': set_focus(10, 0); break; // the Up button
    case 'F': set_focus(3, 0); break;  // the File button
    case 'R': set_focus(2, 0); break;  // the Record button
    case 'U': set_focus(9, 0); break;  // the rate label, which passes the focus on
    default: message_box(index, "That key you pressed doesn't do anything!", nullptr, BUTTONS_OK); break;
    }
}

} // namespace

Dialog record_dialog = make_dialog(record_dialog_handler, {6, 2, 50, 15, 0x70, 0x70},
                                   control_count, record_targets, record_controls);

std::int16_t record_dialog_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t)
{
    switch (message) {
    case MSG_DRAW:
        claim_rect(record_dialog.rect, static_cast<std::uint16_t>(index));
        draw_control_box(index, BOX_SHADOW | BOX_FRAME);
        break;
    case MSG_COMMAND:
        command(index, p1);
        break;
    case MSG_KEY:
        key(index, p1);
        break;
    case MSG_FOCUS_IN:
        focus_step(index, 0);
        break;
    case MSG_INIT:
        opening();
        break;
    default:
        break;
    }
    return 0;
}
