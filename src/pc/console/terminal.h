// The controlling terminal itself: raw mode, the escape sequences that take and give back the
// screen, signals, size, reading and writing. Used only by the console.
#pragma once

#include <cstddef>
#include <string_view>

namespace pc::console::terminal {

// Opens the controlling terminal; false when the process has none.
bool open();
// Raw mode (signals kept: Ctrl-C, Ctrl-Z and Ctrl-\ act as the system makes them), alternate
// screen, no line wrap, hidden cursor, mouse reporting, Alt sent as an ESC prefix; the signal
// handlers that give the terminal back on every way out. Asks the terminal for its cursor style
// (but inside GNU screen, which would print the question), then for its device attributes: the
// answers come in with the input (see input_decoder.h).
void take();
void give_back();
bool taken();
// The cursor style to give back, as the terminal's cursor-style sequence (ESC [ style SP q)
// numbers it, once the terminal has told it; until then nothing of the style is given back, as
// the workbench changes it only after it knows what to give back.
void give_back_cursor_style(int style);

void write_all(std::string_view bytes);
// Reads what is there without waiting; 0 when nothing is.
std::size_t read_some(char* buffer, std::size_t size);
// Waits up to timeout_ms (-1: no limit) for input or a wake-up; true when input is there.
bool wait(int timeout_ms);
void size(int& cols, int& rows);

// Set by signals, cleared by reading them.
bool take_resized();
bool take_continued();

void wake();

} // namespace pc::console::terminal
