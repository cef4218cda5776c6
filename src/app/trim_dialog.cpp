/*
 * Lets the user cut a voice file to a stretch of seconds, to be heard or written to a new file.
 * trim_file has a file chosen, runs a measuring job on it and only then sets trim_input and
 * trim_length, which the dialog works from. The handler passes commands on by control id and keys
 * by code. Play and Trim both take their stretch from read_stretch, then start an editor job and
 * let run_editor carry it through before they use what it wrote.
 */
#include "app/trim_dialog.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "app/edit_progress.h"
#include "app/open_file_dialog.h"
#include "app/output_name.h"
#include "app/voice_editor.h"
#include "app/voice_playback.h"
#include "app/wrapped_message.h"
#include "controls/buttons.h"
#include "controls/entry_field.h"
#include "controls/help_window.h"
#include "controls/message_box.h"
#include "controls/text_fit.h"
#include "pc/dos/dos.h"
#include "ui/dialog.h"
#include "ui/screen.h"

std::string trim_input;
double trim_length = 0;

namespace {

// Control ids.
enum : std::int16_t {
    ID_CANCEL = 2,
    ID_HELP = 4,
    ID_FROM = 6,
    ID_TO = 7,
    ID_PLAY = 15,
    ID_TRIM = 16,
    ID_TITLE = 40,
    ID_LENGTH = 41,
};

// Entries the letter keys move the focus to.
enum : std::int16_t {
    // These are positions in trim_controls, not control ids: Trim is entry 3 but id 16. They must
    // change with the order of that table.
    ENTRY_PLAY = 2,
    ENTRY_TRIM = 3,
    ENTRY_CANCEL = 4,
    ENTRY_FROM = 8,
    ENTRY_TO = 9,
};

constexpr const char* help_file = "sonatt.hlp";
constexpr std::uint16_t help_color = 0x70;
constexpr const char* offered_name = "TRIMMED.VOC";
// The top border's width less its corners: the room the name is centred in.
constexpr std::size_t border_room = 50;
constexpr std::size_t longest_whole_part = 7; // digits before the point: some 116 days

PushButton play_button = make_push_button({5, 9, 10, 9, 0x30, 0x0E}, ID_PLAY, "Play");
PushButton trim_button = make_push_button({16, 9, 21, 9, 0x30, 0x0E}, ID_TRIM, "Trim");
PushButton cancel_button = make_push_button({27, 9, 34, 9, 0x30, 0x0E}, ID_CANCEL, "Cancel");
PushButton help_button = make_push_button({40, 9, 45, 9, 0x30, 0x0E}, ID_HELP, "Help");
Label title_label = make_label({2, 0, 49, 0, 0x70, 0x70}, ID_TITLE, nullptr);
Label length_label = make_label({2, 2, 49, 2, 0x70, 0x70}, ID_LENGTH, nullptr);
// The two bars start in one column: the shorter caption's field starts further right.
EntryField from_field = make_entry_field({13, 4, 36, 4, 0x30, 0x0E}, ID_FROM, "From");
EntryField to_field = make_entry_field({15, 6, 36, 6, 0x30, 0x0E}, ID_TO, "To");

constexpr std::int16_t trim_count = 9;
Control* trim_controls[trim_count + 1] = {
    nullptr,      nullptr,      &play_button, &trim_button, &cancel_button,
    &help_button, &title_label, &length_label, &from_field,  &to_field,
};
std::int16_t trim_targets[trim_count + 1] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1};

// The labels are given c_str() pointers into these two strings, so the strings are kept here
// rather than in show_file, and a label's text is set again whenever its string changes.
std::string shown_name;
std::string length_text;

// The length as the dialog shows it, to two decimals.
double shown_length()
{
    // Rounds the value itself, so that a typed To can be compared with the figure on screen:
    // 12.346 becomes 12.35, the same double parse_seconds makes of "12.35".
    return std::round(trim_length * 100) / 100;
}

// Shows the file's name centred in the top border, and its length.
void show_file()
{
    // Four columns less than the room leave a blank on each side of the name and at least one
    // column of border beyond it. A 12-character name makes 14 with its blanks, so x1 is 14 + 1 +
    // (50 - 14) / 2 = 33 and x2 is 46.
    shown_name = " " + fit_text(trim_input, border_room - 4) + " ";
    title_label.rect.x1 = static_cast<std::int16_t>(trim_dialog.rect.x1 + 1 + (border_room - shown_name.size()) / 2);
    title_label.rect.x2 = static_cast<std::int16_t>(title_label.rect.x1 + shown_name.size() - 1);
    title_label.text = shown_name.c_str();
    char text[48];
    std::snprintf(text, sizeof text, "Length %.2f seconds", shown_length());
    length_text = text;
    length_label.text = length_text.c_str();
}

bool read_time(std::int16_t index, std::int16_t id, const char* caption, double& seconds)
{
    char text[32] = "";
    get_control_text(id, text, sizeof text);
    if (parse_seconds(text, seconds))
        return true;
    message_box_wrapped(index, std::string(caption) + " is not a time in seconds, such as 2.50", "Error", BUTTONS_OK);
    return false;
}

// The stretch the fields hold, or false after telling what is wrong with it.
bool read_stretch(std::int16_t index, double& from, double& to)
{
    // A bad From ends the reading before To is looked at, so one box appears, not two.
    if (!read_time(index, ID_FROM, "From", from) || !read_time(index, ID_TO, "To", to))
        return false;
    const char* problem = nullptr;
    // The order decides the message: with a length of 10, From 12 and To 11 is "past To", while 12
    // and 13 gets as far as the end test. That test uses the exact length, not the rounded one.
    if (from > to)
        problem = "From is past To";
    else if (from == to)
        problem = "From and To are the same";
    else if (from >= trim_length)
        problem = "From is past the end of the file";
    if (problem != nullptr) {
        message_box(index, problem, "Error", BUTTONS_OK);
        return false;
    }
    // The length as shown, rounded, stands for the end: so does any time past it.
    if (to >= shown_length())
        to = std::numeric_limits<double>::infinity();
    return true;
}

// Plays the stretch: trimmed into a scratch file, which the voice driver then plays.
void play_stretch(std::int16_t index)
{
    double from = 0;
    double to = 0;
    if (!read_stretch(index, from, to))
        return;
    const int scratch = pc::dos::create_scratch_file();
    if (scratch < 0) {
        message_box(index, "No room for a scratch file", "Error", BUTTONS_OK);
        return;
    }
    const auto handle = static_cast<std::int16_t>(scratch);
    editor_trim_into(trim_input, handle, from, to);
    // A job that failed or was stopped leaves the scratch handle with this function, which has to
    // close it.
    if (run_editor(index, "Preparing to Play", trim_input) == 0) {
        pc::dos::close_file(handle);
        return;
    }
    // The playback start expects the file at its beginning, and the trim has just written to it.
    pc::dos::seek_file(handle, 0, pc::dos::SEEK_FROM_START);
    std::string text;
    // The handle passes to the playback code here: a failed start closes it, otherwise
    // voice_play_box does, so it must not be closed again below.
    start_voice_output_from(handle, text);
    if (!text.empty())
        message_box(index, text.c_str(), "Playing Voice File Error", BUTTONS_OK);
    else
        voice_play_box(index);
}

void trim_stretch(std::int16_t index)
{
    double from = 0;
    double to = 0;
    if (!read_stretch(index, from, to))
        return;
    const pc::dos::PathParts parts = pc::dos::split_path(trim_input);
    std::string output;
    if (ask_output_name(index, parts.drive + parts.dir, offered_name, output) == 0)
        return;
    editor_trim(trim_input, output, from, to);
    if (run_editor(index, "Trimming File", output) != 0)
        edit_result_box(index, "Trim File", "1 file trimmed into", output);
}

// Every opening offers the whole file: From 0, To its length.
void opening()
{
    show_file();
    set_control_text(ID_FROM, "0");
    char to[24];
    // The same rounded length read_stretch compares with, so a To left untouched counts as the end
    // of the file.
    std::snprintf(to, sizeof to, "%.2f", shown_length());
    set_control_text(ID_TO, to);
}

// A field reached by Enter or by its letter offers its text to be typed over, as a field does
// when its dialog opens.
void type_over(std::int16_t entry)
{
    set_focus(entry, 0);
    replace_pending = 1;
}

void command(std::int16_t index, std::int16_t id)
{
    switch (id) {
    case ID_PLAY: play_stretch(index); break;
    case ID_TRIM: trim_stretch(index); break;
    case ID_CANCEL: trim_dialog.result = -1; break;
    case ID_HELP: help_window(index, help_file, help_color); break;
    case ID_FROM: type_over(ENTRY_TO); break; // Enter moves on
    case ID_TO: set_focus(ENTRY_TRIM, 0); break;
    default: break;
    }
}

void key(std::int16_t index, std::int16_t key)
{
    // Small letters count as capitals: 'p' is 112 - 97 + 65 = 80, 'P'. Other codes pass unchanged.
    switch (key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key) {
    case KEY_TAB: focus_step(index, 0); break;
    case KEY_ESC: trim_dialog.result = -1; break;
    case KEY_F1: help_window(index, help_file, help_color); break;
    case 'C': set_focus(ENTRY_CANCEL, 0); break;
    case 'F': type_over(ENTRY_FROM); break;
    case 'P': set_focus(ENTRY_PLAY, 0); break;
    case 'T': set_focus(ENTRY_TRIM, 0); break;
    default: message_box(index, "That key you pressed doesn't do anything!", nullptr, BUTTONS_OK); break;
    }
}

} // namespace

Dialog trim_dialog = make_dialog(trim_dialog_handler, {14, 6, 65, 17, 0x70, 0x70}, trim_count, trim_targets,
                                 trim_controls);

// The text is checked in full before strtod sees it, so signs, exponents and words such as "inf"
// are refused. "2.", ".5" and " 2.50 " pass; ".", "1.234" and "1.2.3" do not, the last because its
// second point lands in the fraction. seconds is set only on success.
bool parse_seconds(const std::string& text, double& seconds)
{
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos)
        return false;
    const std::string number = text.substr(first, last - first + 1);
    const std::size_t point = number.find('.');
    const std::string whole = number.substr(0, point);
    // Without this test npos + 1 would wrap to 0 and take the whole number as its own fraction.
    const std::string fraction = point == std::string::npos ? "" : number.substr(point + 1);
    const auto digits = [](const std::string& s) {
        for (const char c : s)
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return false;
        return true;
    };
    // digits accepts an empty string, so the sum of the sizes is what refuses a lone point.
    if (!digits(whole) || !digits(fraction) || fraction.size() > 2 || whole.size() > longest_whole_part ||
        whole.size() + fraction.size() == 0)
        return false;
    seconds = std::strtod(number.c_str(), nullptr);
    return true;
}

void trim_file(std::int16_t index)
{
    open_pattern = "*.voc";
    if (run_dialog(&open_file_dialog) != 1)
        return;
    const std::string name = accepted_name();
    editor_measure(name);
    if (run_editor(index, "Measuring File", name) == 0)
        return;
    trim_input = name;
    // The seconds belong to the editor's single job, so they are read before Play or Trim can
    // start another.
    trim_length = editor_seconds();
    run_dialog(&trim_dialog);
}

std::int16_t trim_dialog_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t)
{
    switch (message) {
    case MSG_DRAW:
        claim_rect(trim_dialog.rect, static_cast<std::uint16_t>(index));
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
