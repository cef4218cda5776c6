// The terminal as the PC's screen, keyboard and mouse.
//
// The program sees a text mode of 80 columns and as many rows as the terminal had when the mode
// was entered, video memory it copies whole images into, a keyboard read through DOS-style calls
// (0 followed by the scan code for extended keys) and the mouse through the mouse driver, which
// this module feeds. Input that arrives in bursts is queued, and mouse changes are handed to
// the driver one at a time, each only after the program had a chance to see the previous one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/console/screen_writer.h"

namespace pc::console {

// Takes the terminal: raw mode, alternate screen, mouse reporting, hidden cursor. Does nothing
// when the terminal is already taken. The size is fixed from here until leave().
void enter();
// Gives the terminal back exactly as it was found. Safe to call more than once.
void leave();
bool active();

int columns();
int rows();
// The terminal's own size right now (may differ from the mode's after a resize).
int terminal_columns();
int terminal_rows();

// Video memory: the program copies its whole screen image (character, attribute pairs in row
// order, columns() x rows() cells); only what changed is sent to the terminal.
void copy_to_video(const std::uint8_t* image, std::size_t cells);
void set_cursor_shape(std::uint8_t start, std::uint8_t end);
void set_cursor_position(int col, int row);

// Keyboard, as DOS functions 0Bh and 08h see it.
bool key_waiting();
std::uint8_t read_key();
// Keyboard, as the BIOS (INT 16h) sees it: the next key's DOS code (the character, or minus the
// scan code) into code without taking it; false when none is waiting. Unlike key_waiting,
// mouse changes queued in front of a key are handed to the mouse driver at once, all of them,
// so that they never hold a key back from a program that reads the BIOS and not the mouse.
bool bios_peek_key(int& code);
// Takes the next key as bios_peek_key finds it, waiting for one.
int bios_read_key();
// The BIOS keyboard flags byte (0040:0017). A terminal never reports Alt alone, so bit 3 stays
// clear.
std::uint8_t keyboard_flags();

// Waits up to timeout_ms (-1: no limit) for something to happen: input, a resize, a wake-up.
// Returns at once when input is already queued. Hands at most one queued mouse change to the
// mouse driver.
void pump(int timeout_ms);

// A number that changes each time input arrives after all earlier input was taken: keys and
// mouse changes that arrive together (a paste), or while the program is busy, share one.
std::uint32_t input_burst();

void bell();

// --- Headless twin, for tests -------------------------------------------------------------
// Replaces the terminal by memory: a fixed size and colour mode, input fed as terminal bytes,
// output collected.
void use_headless(int cols, int rows, ColorMode colors = ColorMode::indexed);
void feed(std::string_view terminal_bytes);
// Bytes the console would have sent to the terminal since the last call.
std::string take_output();
// Called when the program waits without a time limit and no input is queued; it may feed more.
// If nothing is fed, pump() throws input_exhausted.
void on_starved(std::function<void()> callback);
struct input_exhausted {};
// Called when the program waits with a time limit (an idle routine watches a sound, the BIOS
// keyboard is polled) and no input is queued; it may feed more. Without it, such a wait sleeps.
void on_timed_wait(std::function<void()> callback);

} // namespace pc::console
