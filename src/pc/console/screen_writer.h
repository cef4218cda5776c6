// Turns screen images into the shortest terminal byte stream that brings the terminal up to date:
// only changed cells, cheapest cursor moves, only the colour parts that change. The terminal is
// expected to have line wrap switched off, as the console does when it takes the terminal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pc::console {

// indexed: the sixteen colours of the terminal's theme; palette256: the nearest fixed colours of
// a 256-colour palette (its entries 16 to 255, which themes leave alone); truecolor: the PC's
// exact colours; monochrome: no colours at all.
enum class ColorMode { indexed, palette256, truecolor, monochrome };

struct ScreenWriter {
    int cols = 80;           // the text mode's size
    int rows = 25;
    int term_cols = 80;      // the terminal's size: cells outside it are not sent
    int term_rows = 25;
    ColorMode color_mode = ColorMode::indexed;

    // What the terminal shows: character | attribute << 8, or `unknown`.
    std::vector<std::uint32_t> shown;
    int at_col = -1;         // where the terminal's cursor is, -1 when not known
    int at_row = -1;
    int fg = -1;             // the terminal's current colours (PC numbers), -1 when not known
    int bg = -1;

    // The text cursor as the program set it, and as the terminal last showed it.
    bool cursor_visible = false;
    bool cursor_block = false;
    int cursor_col = 0;
    int cursor_row = 0;
    int shown_cursor_state = -1; // -1 unknown, 0 hidden, 1 underline, 2 block
    // The terminal has told its own cursor style, which is given back: only then is the style
    // changed (a terminal that cannot tell keeps its own, underline or block alike).
    bool cursor_styles = false;
};

constexpr std::uint32_t unknown_cell = 0xFFFFFFFF;

// Sizes the writer and forgets what the terminal shows (the next paint sends every cell).
void reset_writer(ScreenWriter& w, int cols, int rows, int term_cols, int term_rows);
// Forgets the terminal's contents and clears it: the next paint repaints everything.
void invalidate(ScreenWriter& w, std::string& out);
// Appends to out what makes the terminal show image (cols x rows cells, character then attribute)
// and the text cursor as the program last set it.
void paint(ScreenWriter& w, const std::uint8_t* image, std::string& out);
// Appends only what the text cursor needs.
void paint_cursor(ScreenWriter& w, std::string& out);

// The colour escape for a PC attribute in a colour mode (exposed for tests).
std::string sgr_for(ColorMode mode, std::uint8_t attribute);

} // namespace pc::console
