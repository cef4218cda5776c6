/*
 * Builds a centred modal dialog from local control objects and runs it over one text file.
 * find_program_dir stores the folder part of the program's path in program_dir; help_window joins
 * that folder and the file name in help_path, then hands the dialog to run_dialog. The text is
 * loaded only when help_window_handler receives MSG_INIT, so help_path must be complete before the
 * dialog runs. The handler ends the dialog by setting its result to 1.
 */
#include "controls/help_window.h"

#include <new>
#include <vector>

#include "controls/buttons.h"
#include "controls/scroll_bar.h"
#include "controls/text_viewer.h"
#include "pc/program_file.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

std::string program_dir;
std::string help_path;

namespace {

constexpr std::int16_t out_of_memory = -88;
constexpr std::uint16_t window_focus_color = 0x70;
constexpr std::uint16_t part_color = 0x30;
constexpr std::uint16_t part_focus_color = 0x0E;
constexpr std::int16_t cancel_id = 1;
constexpr std::int16_t title_id = 10;
constexpr std::int16_t viewer_id = 31;
constexpr std::int16_t bar_id = 32;
// The window spans 78 columns and 22 rows, centred: x2 - x1 and y2 - y1.
constexpr std::int16_t window_span_x = 77;
constexpr std::int16_t window_span_y = 21;

// The coordinates count from the window's top left corner, which is why help_window derives them
// from the window's width and never adds its position.
Rect part_rect(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
{
    return Rect{x1, y1, x2, y2, part_color, part_focus_color};
}

const char* program_name()
{
    return program_argc > 0 ? program_argv[0] : nullptr;
}

// Shows help_path in the viewer. Without a program_dir, help_path is a bare name: a program whose
// folder lies on no drive finds it beside its own file, any other in the current directory.
void load_help_text()
{
    // If the file beside the program cannot be opened, control falls through to loading by path,
    // where the bare name is tried.
    if (program_dir.empty()) {
        if (const int handle = pc::open_beside_program(program_name(), help_path); handle >= 0) {
            load_control(viewer_id, LOAD_HANDLE, handle);
            return;
        }
    }
    load_control(viewer_id, LOAD_PATH, pointer_p2(help_path.c_str()));
}

} // namespace

void find_program_dir()
{
    const std::string path = pc::program_file(program_name());
    // For "C:\TOOLS\X.EXE" the last separator is at 8, so nine characters are kept: "C:\TOOLS\". A
    // path without a colon or backslash leaves program_dir empty.
    const std::size_t end = path.find_last_of(":\\");
    program_dir = end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

std::int16_t help_window_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t)
{
    switch (message) {
    case MSG_DRAW:
        claim_rect(current_dialog->rect, static_cast<std::uint16_t>(index));
        draw_control_box(index, BOX_SHADOW | BOX_FRAME);
        break;
    case MSG_COMMAND:
        if (p1 == cancel_id)
            current_dialog->result = 1;
        break;
    case MSG_KEY:
        if (p1 == KEY_ENTER || p1 == KEY_ESC || p1 == KEY_SPACE || p1 == 'O' || p1 == 'o')
            current_dialog->result = 1;
        break;
    case MSG_FOCUS_IN:
        focus_step(index, 0);
        break;
    case MSG_INIT:
        load_help_text();
        break;
    default:
        break;
    }
    return 0;
}

std::int32_t help_window(std::int16_t, const char* file_name, std::uint16_t color)
{
    // The dialog keeps plain pointers to these locals and to both vectors' storage, so they must
    // outlive run_dialog and the vectors must not grow after data() is taken.
    Dialog window;
    TextViewer viewer;
    ScrollBar bar;
    PushButton cancel;
    Label title;
    std::vector<Control*> table;
    std::vector<std::int16_t> targets;
    try {
        // Controls are numbered from 1, hence the null entry at 0. Entry i of targets is the
        // control that control i reports to: viewer, bar and button start out reporting to the
        // window, number 1.
        table = {nullptr, &window, &viewer, &bar, &cancel, &title};
        targets = {0, 0, 1, 1, 1, 0};
    } catch (const std::bad_alloc&) {
        shut_down(out_of_memory);
        return 0;
    }

    window.handler = help_window_handler;
    // On an 80 by 25 screen this gives columns 1 to 78 and rows 2 to 23.
    window.rect = Rect{static_cast<std::int16_t>((screen_cols - window_span_x) / 2),
                       static_cast<std::int16_t>((screen_rows - window_span_y) / 2),
                       static_cast<std::int16_t>((screen_cols + window_span_x) / 2),
                       static_cast<std::int16_t>((screen_rows + window_span_y) / 2), color, window_focus_color};
    window.count = static_cast<std::int16_t>(table.size() - 1);
    window.controls = table.data();
    window.targets = targets.data();
    const auto inner = static_cast<std::int16_t>(window.rect.x2 - window.rect.x1 + 1);

    viewer.handler = text_viewer_handler;
    viewer.rect = part_rect(2, 2, 74, 18);
    viewer.id = viewer_id;
    bar.handler = scroll_bar_handler;
    bar.rect = part_rect(75, 2, 75, 18);
    bar.id = bar_id;
    cancel.handler = push_button_handler;
    // With inner at 78 the button covers columns 35 to 42.
    cancel.rect = part_rect(static_cast<std::int16_t>((inner - 7) / 2), 20, static_cast<std::int16_t>((inner + 7) / 2), 20);
    cancel.id = cancel_id;
    cancel.text = "Cancel";
    title.handler = label_handler;
    title.rect = part_rect(static_cast<std::int16_t>((inner - 5) / 2), 0, static_cast<std::int16_t>((inner + 5) / 2), 0);
    title.id = title_id;
    title.text = "Help";

    help_path.clear();
    if (!program_dir.empty()) {
        help_path = program_dir;
        if (help_path.back() != '\\')
            help_path += '\\';
    }
    help_path += file_name != nullptr ? file_name : "";

    return run_dialog(&window);
}
