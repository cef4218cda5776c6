/*
 * Runs an editing job in short slices and shows a progress box only when the job outlasts a first
 * quiet try. run_editor steps the job directly; if work remains, it installs advance as the idle
 * hook and runs the dialog, and advance or stop sets the box's result. Success is then asked of
 * the editor, not read from that result. The job must be set up beforehand, as nothing here starts
 * one. The labels point into strings kept at file level, so a changed string needs its label
 * pointer set again.
 */
#include "app/edit_progress.h"

#include <chrono>
#include <cstdio>

#include "app/voice_editor.h"
#include "app/wrapped_message.h"
#include "controls/buttons.h"
#include "controls/message_box.h"
#include "controls/text_fit.h"
#include "pc/wakeup.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

namespace {

using Clock = std::chrono::steady_clock;

// A job this short is over before a box could be read.
constexpr auto quiet_time = std::chrono::milliseconds(300);
// The work done between two looks at the keyboard and the screen.
constexpr auto slice_time = std::chrono::milliseconds(50);
// Forty blocks and the five characters of " 100%" make 45, which fits the 46 columns of bar_label
// (2 to 47).
constexpr int bar_width = 40;
constexpr std::size_t longest_name_shown = 46;
constexpr std::size_t longest_name_in_result = 50;

enum : std::int16_t {
    ID_CANCEL = 2,
    ID_TITLE = 3,
    ID_NAME = 4,
    ID_BAR = 5,
};

constexpr std::int16_t box_width = 50;
constexpr std::int16_t box_height = 9;

PushButton cancel_button = make_push_button({21, 6, 28, 6, 0x30, 0x0E}, ID_CANCEL, "Cancel");
Label title_label = make_label({2, 0, 47, 0, 0x70, 0x70}, ID_TITLE, nullptr);
Label name_label = make_label({2, 2, 47, 2, 0x70, 0x70}, ID_NAME, nullptr);
Label bar_label = make_label({2, 4, 47, 4, 0x70, 0x70}, ID_BAR, nullptr);

constexpr std::int16_t progress_count = 5;
// Slot 0 and slot 1 hold no control, and the others sit at the index equal to their ID, from
// Cancel at 2 to the bar at 5. progress_count is the last index, hence the extra element;
// progress_targets runs parallel to this array.
Control* progress_controls[progress_count + 1] = {nullptr, nullptr, &cancel_button, &title_label, &name_label,
                                                  &bar_label};
std::int16_t progress_targets[progress_count + 1] = {0, 0, 1, 1, 1, 1};

std::string title_text;
std::string name_text;
std::string bar_text;
// The percentage now in bar_text; advance compares against it to redraw only on a change.
std::int16_t shown_percent = -1;

// The bar: full blocks for what is done, shaded ones for the rest, and the percentage.
void set_bar(std::int16_t percent)
{
    shown_percent = percent;
    // The division rounds down: 99 percent gives 39 full blocks and one shaded, so the bar is full
    // only at 100.
    const int done = percent * bar_width / 100;
    bar_text = std::string(static_cast<std::size_t>(done), '\xDB') + std::string(static_cast<std::size_t>(bar_width - done), '\xB0');
    char figure[16];
    std::snprintf(figure, sizeof figure, " %3d%%", percent);
    bar_text += figure;
    bar_label.text = bar_text.c_str();
}

// Shared by the Cancel button and Esc. The editor is stopped first, then the box gets its result.
void stop()
{
    editor_stop();
    progress_box.result = -1;
}

// The idle routine while the box shows: a slice of work, then the bar.
void advance()
{
    const Clock::time_point until = Clock::now() + slice_time;
    std::int16_t more = 1;
    // The clock is read only between steps, so one long step can overrun the slice.
    while (more != 0 && Clock::now() < until)
        more = editor_step();
    // A finished job ends the box at once, without drawing a last 100 percent.
    if (more == 0) {
        progress_box.result = 1;
        return;
    }
    if (const std::int16_t percent = editor_percent(); percent != shown_percent) {
        set_bar(percent);
        send_to_id(ID_BAR, MSG_DRAW, 0, 0);
        screen_dirty = 1;
    }
    pc::wake_event_loop(); // the work goes on at once unless a key or the mouse wants attention
}

// The box in the middle of the screen, the title centred in its top border.
void place_box(const char* title, const std::string& name)
{
    // The corners are inclusive, hence the -1. On an 80 x 25 screen this gives columns 15 to 64
    // and rows 8 to 16, the same as the initial rectangle of progress_box.
    progress_box.rect.x1 = static_cast<std::int16_t>((screen_cols - box_width) / 2);
    progress_box.rect.x2 = static_cast<std::int16_t>(progress_box.rect.x1 + box_width - 1);
    progress_box.rect.y1 = static_cast<std::int16_t>((screen_rows - box_height) / 2);
    progress_box.rect.y2 = static_cast<std::int16_t>(progress_box.rect.y1 + box_height - 1);
    title_text = std::string(" ") + title + " ";
    // Label columns count from the box's left edge, so the title is centred between 0 and 49 and
    // not in screen columns.
    title_label.rect.x1 = centred_column(0, box_width - 1, static_cast<std::int32_t>(title_text.size()));
    title_label.rect.x2 = static_cast<std::int16_t>(title_label.rect.x1 + title_text.size() - 1);
    title_label.text = title_text.c_str();
    name_text = fit_text(name, longest_name_shown);
    name_label.text = name_text.c_str();
    set_bar(0);
}

} // namespace

Dialog progress_box = make_dialog(progress_box_handler, {15, 8, 64, 16, 0x70, 0x70}, progress_count,
                                  progress_targets, progress_controls);

std::int16_t run_editor(std::int16_t index, const char* title, const std::string& name)
{
    const Clock::time_point until = Clock::now() + quiet_time;
    std::int16_t more = 1;
    while (more != 0 && Clock::now() < until)
        more = editor_step();
    if (more != 0) {
        place_box(title, name);
        // The hook is set just for the run of the dialog; left in place, it would go on stepping
        // the editor and setting the result of a closed box.
        idle_hook = advance;
        run_dialog(&progress_box);
        idle_hook = nullptr;
    }
    if (editor_succeeded())
        return 1;
    std::string text;
    editor_error_text(text);
    // A failure without a text returns 0 with no message box.
    if (!text.empty())
        message_box_wrapped(index, text, "Error", BUTTONS_OK);
    return 0;
}

void edit_result_box(std::int16_t index, const char* title, const std::string& done, const std::string& name)
{
    const std::string shown = fit_text(name, longest_name_in_result);
    char length[48];
    std::snprintf(length, sizeof length, "Length %.2f seconds", editor_seconds());
    const char* lines[3] = {done.c_str(), shown.c_str(), length};
    message_box_lines(index, 3, lines, title, BUTTONS_OK, COLOR_INFO_BOX);
}

std::int16_t progress_box_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t)
{
    switch (message) {
    case MSG_DRAW:
        claim_rect(progress_box.rect, static_cast<std::uint16_t>(index));
        draw_control_box(index, BOX_SHADOW | BOX_FRAME);
        break;
    case MSG_COMMAND:
        if (p1 == ID_CANCEL)
            stop();
        break;
    case MSG_KEY:
        // Esc acts as Cancel does, whichever control has the focus when the key reaches the box.
        if (p1 == KEY_ESC)
            stop();
        else if (p1 == KEY_TAB)
            focus_step(index, 0);
        break;
    case MSG_FOCUS_IN:
        focus_step(index, 0);
        break;
    default:
        break;
    }
    return 0;
}
