// Running the window system on the headless console: start it, feed terminal input, read the
// screen image and the owner map.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace test {

// A fresh window system on a headless screen of the given size, with main_window open. When
// opening the window waits for input (a notice at start-up), starved is asked for it.
void start_headless(int cols = 80, int rows = 25, std::function<void()> starved = nullptr);

// Terminal input, as one burst followed by a pause.
void type(std::string_view terminal_bytes);
std::string sgr_press(int col, int row);
std::string sgr_release(int col, int row);
std::string sgr_move(int col, int row, bool held);
void press(int col, int row);
void release(int col, int row);
void click(int col, int row); // press and release in one burst

// Runs a call that runs event loops (a modal box, the main loop) until it returns: true, or
// until the fed input runs out: false (the window system is then to be started afresh).
bool run(const std::function<void()>& call);
// Runs the event loop until *result is set.
bool run_until_done(std::int32_t* result);

std::string row_text(int row);                 // the characters of a row, code page 437 bytes
std::string text_at(int col, int row, int len); // part of a row
std::uint8_t char_at(int col, int row);
std::uint8_t attr_at(int col, int row);
int owner_at(int col, int row);

} // namespace test
