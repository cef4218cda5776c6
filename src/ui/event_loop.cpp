/*
 * Runs the text-mode interface from set-up to exit. start_ui sizes the screen, allocates its two
 * buffers and opens the main window; run_event_loop then waits, reads one event and sends it on as
 * a message until its result turns non-zero; shut_down blanks the screen and frees the buffers.
 * Input is found by comparison: idle_pass samples the button and Alt, wait_for_event looks for a
 * difference from the reported state, and read_event reports one difference and marks it reported.
 * synchronise_input belongs between start_ui and the loop, or the state at start-up would count as
 * news.
 */
#include "ui/event_loop.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "pc/bios.h"
#include "pc/card/audio_output.h"
#include "pc/console/console.h"
#include "pc/wakeup.h"
#include "ui/application.h"
#include "ui/console_services.h"
#include "ui/dialog.h"
#include "ui/screen.h"

IdleRoutine idle_hook = nullptr;
std::int16_t voice_done_flag = 0;
std::int16_t redraw_requested = 0;
std::int16_t screen_dirty = 0;

int program_argc = 0;
char** program_argv = nullptr;
char** program_envp = nullptr;

namespace {

// The smallest screen the workbench's dialogs fit on.
constexpr int min_cols = 80;
constexpr int min_rows = 25;
// While an idle routine watches something, the wait for input is cut short this often.
constexpr int idle_hook_wait_ms = 50;

std::int16_t sampled_button_up = 1;
std::int16_t reported_button_up = 1;
std::int16_t sampled_alt_up = 1;
std::int16_t reported_alt_up = 1;
std::int16_t reported_col = 0;
std::int16_t reported_row = 0;
std::int32_t last_press_cell = 0;
std::int16_t double_click_pending = 0;
std::int16_t press_owner = 0;
// wait_for_event tests this copy, taken at the end of an idle pass, instead of voice_done_flag:
// with nothing else pending, a voice end gets one pass of hook, redraw and flush before it is
// reported.
bool pass_saw_voice_done = false;

bool alt_is_up()
{
    return (pc::bios::data_area(0x17) & 0x08) == 0;
}

std::int32_t mouse_cell()
{
    // Going through uint16 keeps a negative column from spreading its sign into the row's half.
    // Column 5 of row 2 gives 0x20005.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(mouse_col)) |
                                     (static_cast<std::uint32_t>(static_cast<std::uint16_t>(mouse_row)) << 16));
}

// The mouse position relative to the focused entry's corner.
std::intptr_t mouse_relative_to_focus()
{
    const Control* c = control_at(focus_index);
    if (c == nullptr)
        return 0;
    return make_p2(static_cast<std::int16_t>(mouse_col - c->rect.x1), static_cast<std::int16_t>(mouse_row - c->rect.y1));
}

std::int16_t owner_under_mouse()
{
    if (!owner_map || mouse_col < 0 || mouse_row < 0 || mouse_col >= screen_cols || mouse_row >= screen_rows)
        return 0;
    return static_cast<std::int8_t>(owner_map[static_cast<std::int32_t>(mouse_row) * screen_cols + mouse_col]);
}

void idle_pass()
{
    if (idle_hook != nullptr)
        idle_hook();
    // Both flags are cleared before the work they ask for, so a request made during it survives.
    // Redrawing comes first, so that what it draws is flushed in this same pass.
    if (redraw_requested) {
        redraw_requested = 0;
        redraw_all();
    }
    if (screen_dirty) {
        screen_dirty = 0;
        flush_screen();
    }
    // Nothing is waiting: sleep until the terminal or the sound has something to say.
    pc::console::pump(idle_hook != nullptr ? idle_hook_wait_ms : -1);
    sampled_button_up = mouse_button == 0 ? 1 : 0;
    sampled_alt_up = alt_is_up() ? 1 : 0;
    pass_saw_voice_done = voice_done_flag != 0;
}

void refuse_small_screen()
{
    const int cols = pc::console::terminal_columns();
    const int rows = pc::console::terminal_rows();
    set_text_mode();
    std::fprintf(stderr, "voxbench needs a terminal of at least %d columns and %d rows; this one has %d x %d.\n",
                 min_cols, min_rows, cols, rows);
    std::exit(2);
}

} // namespace

void start_ui()
{
    // A driver's status change (a voice ending) cuts the wait for input short.
    pc::audio::on_status_change(pc::wake_event_loop);
    mouse_reset();
    get_video_mode();
    screen_cols = pc::bios::data_area(0x4A);
    // The BIOS keeps the number of the last row, so 24 means 25 rows.
    screen_rows = static_cast<std::int16_t>(pc::bios::data_area(0x84) + 1);
    if (screen_cols < min_cols || screen_rows < min_rows)
        refuse_small_screen();
    set_border_color(0);
    disable_blink();
    const std::size_t cells = static_cast<std::size_t>(screen_cols) * screen_rows;
    // Zeroed, so no cell has an owner yet. If either allocation fails, the low byte of the code
    // becomes the exit status: -14 ends as 242.
    owner_map.reset(new (std::nothrow) std::uint8_t[cells]());
    if (!owner_map)
        shut_down(-14);
    screen_image.reset(new (std::nothrow) std::uint8_t[cells * 2]());
    if (!screen_image)
        shut_down(-15);
    hide_cursor();
    mouse_set_handler(7);
    // Mouse ranges are in pixels, eight to a cell: 80 columns give 0 to 632.
    mouse_call(7, 0, 0, static_cast<std::uint16_t>((screen_cols - 1) * 8));
    mouse_call(8, 0, 0, static_cast<std::uint16_t>((screen_rows - 1) * 8));
    pc::dos::set_critical_error_handler(critical_error_handler);
    mouse_call(1, 0, 0, 0);
    open_dialog(&main_window);
}

void synchronise_input()
{
    sampled_button_up = reported_button_up = mouse_button == 0 ? 1 : 0;
    sampled_alt_up = reported_alt_up = alt_is_up() ? 1 : 0;
    reported_col = mouse_col;
    reported_row = mouse_row;
    // No earlier press to pair with: the first press is never a double click, not even on the
    // top-left cell.
    last_press_cell = -1;
    double_click_pending = 0;
}

void run_event_loop(std::int32_t* result)
{
    voice_done_flag = 0;
    while (*result == 0) {
        wait_for_event(result);
        if (*result != 0)
            break;
        const Event e = read_event();
        // read_event has just set this for the second press, so the double click replaces that
        // press's mouse-down message and the focus stays where it is.
        if (double_click_pending) {
            double_click_pending = 0;
            last_press_cell -= 1; // a third press on the same cell does not pair with the second
            send_message(press_owner, MSG_DOUBLE_CLICK, press_owner, mouse_relative_to_focus());
        } else if (e.code >= EVENT_MOUSE_DOWN) {
            // Focus moves first, so that the message and its relative position below refer to the
            // entry that was pressed.
            if (e.code == EVENT_MOUSE_DOWN)
                set_focus(press_owner, 1);
            send_message(focus_index, e.code, e.parameter, mouse_relative_to_focus());
        } else if (e.code == EVENT_VOICE_DONE) {
            send_message(1, e.code, EVENT_VOICE_DONE, 0);
        } else {
            send_message(focus_index, e.code, e.parameter, 0);
        }
    }
}

void wait_for_event(std::int32_t* result)
{
    pass_saw_voice_done = false;
    while (sampled_button_up == reported_button_up && sampled_alt_up == reported_alt_up && !double_click_pending &&
           !pc::console::key_waiting() && mouse_col == reported_col && mouse_row == reported_row && *result == 0 &&
           !pass_saw_voice_done)
        idle_pass();
}

Event read_event()
{
    // Alt and voice events set no parameter of their own and carry the previous event's.
    static std::int16_t last_parameter = 0;
    Event e;
    e.parameter = last_parameter;
    // One event per call, in the order button, Alt, voice, key, movement; what is passed over
    // stays pending for the next call.
    if (sampled_button_up != reported_button_up) {
        e.code = sampled_button_up ? EVENT_MOUSE_UP : EVENT_MOUSE_DOWN;
        e.parameter = mouse_button;
        reported_button_up = sampled_button_up;
        press_owner = owner_under_mouse();
        if (mouse_button != 0) {
            const std::int32_t cell = mouse_cell();
            double_click_pending = cell == last_press_cell ? 1 : 0;
            last_press_cell = cell;
        }
    } else if (sampled_alt_up != reported_alt_up) {
        e.code = sampled_alt_up ? EVENT_ALT_UP : EVENT_ALT_DOWN;
        reported_alt_up = sampled_alt_up;
    } else if (voice_done_flag) {
        e.code = EVENT_VOICE_DONE;
        voice_done_flag = 0;
    } else if (pc::console::key_waiting()) {
        e.code = EVENT_KEY;
        const std::uint8_t first = pc::console::read_key();
        // An extended key arrives as 0 followed by its scan code: 0, 72 becomes -72, KEY_UP.
        e.parameter = first != 0 ? first : static_cast<std::int16_t>(-pc::console::read_key());
    } else {
        e.code = EVENT_MOUSE_MOVE;
        reported_col = mouse_col;
        reported_row = mouse_row;
        e.parameter = mouse_button;
    }
    last_parameter = e.parameter;
    return e;
}

void shut_down(std::int16_t code)
{
    close_dialog(current_dialog);
    if (screen_image) {
        fill_run(0, 0, static_cast<std::int32_t>(screen_cols) * screen_rows, COLOR_SHUTDOWN, ' ', 0);
        flush_screen();
    }
    // Hidden after the flush, because flush_screen shows the mouse cursor again.
    mouse_call(2, 0, 0, 0);
    set_cursor_pos(0, 0);
    mouse_set_handler(0);
    set_border_color(0);
    owner_map.reset();
    screen_image.reset();
    set_text_mode();
    // With SUSPEND_CODE the call returns with both buffers freed; drawing calls then write nothing
    // until the buffers exist again.
    if (code != SUSPEND_CODE)
        std::exit(code & 0xFF);
}
