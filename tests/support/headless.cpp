/*
 * Runs the window system against an in-memory console: input goes in as terminal bytes, and
 * results are read from screen_image and owner_map. A test calls start_headless first, queues
 * input with type or the mouse helpers, and then lets run or run_until_done process it. Columns
 * and rows count from 0 here, while the mouse sequences count from 1, so the sgr_ functions add
 * one. The window system keeps its state in globals, which start_headless puts back before each
 * start.
 */
#include "support/headless.h"

#include <utility>

#include "pc/console/console.h"
#include "ui/application.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

namespace test {

void start_headless(int cols, int rows, std::function<void()> starved)
{
    // The console and its callback have to be in place before start_ui, which may already wait for
    // input.
    pc::console::use_headless(cols, rows);
    pc::console::on_starved(std::move(starved));
    // An earlier run may have been left by an exception in the middle of a dialog, so these
    // globals can still describe that dialog.
    current_dialog = nullptr;
    focus_index = 0;
    focus_direction = 1;
    idle_hook = nullptr;
    redraw_requested = 0;
    main_window.child = nullptr;
    main_window.parent = nullptr;
    set_up_dialog_tables();
    start_ui();
    synchronise_input();
    main_window.result = 0;
    // The callback serves the start alone; it must not supply input to the test that follows.
    pc::console::on_starved(nullptr);
}

void type(std::string_view terminal_bytes)
{
    pc::console::feed(terminal_bytes);
}

std::string sgr_press(int col, int row)
{
    // Column 4, row 2 becomes ESC[<0;5;3M. The final M means pressed; a release ends in a small m.
    return "\x1b[<0;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "M";
}

std::string sgr_release(int col, int row)
{
    return "\x1b[<0;" + std::to_string(col + 1) + ";" + std::to_string(row + 1) + "m";
}

std::string sgr_move(int col, int row, bool held)
{
    // 32 marks movement with button 0 held; 35 is 32 + 3, movement with no button down.
    return "\x1b[<" + std::string(held ? "32" : "35") + ";" + std::to_string(col + 1) + ";" +
           std::to_string(row + 1) + "M";
}

void press(int col, int row)
{
    type(sgr_press(col, row));
}

void release(int col, int row)
{
    type(sgr_release(col, row));
}

void click(int col, int row)
{
    type(sgr_press(col, row) + sgr_release(col, row));
}

bool run(const std::function<void()>& call)
{
    try {
        call();
        return true;
    } catch (const pc::console::input_exhausted&) {
        return false;
    }
}

bool run_until_done(std::int32_t* result)
{
    return run([result] { run_event_loop(result); });
}

std::uint8_t char_at(int col, int row)
{
    // Each cell is two bytes, the character and then its attribute: at 80 columns, column 3 of row
    // 1 has its character at 166 and its attribute at 167.
    return screen_image[(row * screen_cols + col) * 2];
}

std::uint8_t attr_at(int col, int row)
{
    return screen_image[(row * screen_cols + col) * 2 + 1];
}

int owner_at(int col, int row)
{
    // The owner map has one entry per cell, so the index is not doubled.
    return owner_map[row * screen_cols + col];
}

std::string text_at(int col, int row, int len)
{
    std::string s;
    // Stops at the right edge instead of running on into the next row: five characters from column
    // 78 of 80 give two.
    for (int c = col; c < col + len && c < screen_cols; ++c)
        s += static_cast<char>(char_at(c, row));
    return s;
}

std::string row_text(int row)
{
    return text_at(0, row, screen_cols);
}

} // namespace test
