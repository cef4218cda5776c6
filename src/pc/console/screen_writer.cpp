/*
 * Keeps a model of what the terminal displays and appends to a string the bytes that turn it into
 * a given image. paint compares each cell that fits on the terminal with shown; a cell that
 * differs goes through move_to, set_colors and glyph_for, and paint_cursor finishes. These steps
 * rely on the position and colours stored in ScreenWriter, so everything appended must reach the
 * terminal complete and in order. reset_writer has to run before the first paint because it sizes
 * shown.
 */
#include "pc/console/screen_writer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "pc/console/cp437.h"

namespace pc::console {

namespace {

// The CGA palette, for terminals that take exact colours.
constexpr std::array<std::uint32_t, 16> cga_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The nearest colours of the 256-colour palette's colour cube and grey ramp.
constexpr std::array<int, 16> palette256 = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// How light each PC colour looks, for choosing reverse video on a monochrome screen.
constexpr std::array<int, 16> lightness = {0, 1, 2, 3, 1, 2, 3, 5, 4, 5, 6, 7, 5, 6, 8, 9};

// PC colour order is blue, green, red; ANSI order is red, green, blue.
int ansi_index(int pc_color)
{
    // Bits 0 and 2 trade places and bit 1 stays: PC blue 1 becomes 4, PC red 4 becomes 1, cyan 3
    // becomes 6.
    return (pc_color & 2) | ((pc_color & 1) << 2) | ((pc_color & 4) >> 2);
}

// n must not be negative. Digits are collected last first and then copied out backwards; the do
// loop makes 0 come out as "0".
void append_number(std::string& out, int n)
{
    char digits[12];
    int len = 0;
    do {
        digits[len++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (len > 0)
        out += digits[--len];
}

void append_color(std::string& out, ColorMode mode, int pc_color, bool background)
{
    if (mode == ColorMode::truecolor) {
        const std::uint32_t rgb = cga_rgb[pc_color];
        out += background ? "48;2;" : "38;2;";
        append_number(out, static_cast<int>(rgb >> 16));
        out += ';';
        append_number(out, static_cast<int>((rgb >> 8) & 0xFF));
        out += ';';
        append_number(out, static_cast<int>(rgb & 0xFF));
        return;
    }
    if (mode == ColorMode::palette256) {
        out += background ? "48;5;" : "38;5;";
        append_number(out, palette256[pc_color]);
        return;
    }
    // Bit 3 picks the bright range: foreground 14 gives 90 + 3 = 93, background 1 gives 40 + 4 =
    // 44.
    const int base = background ? ((pc_color & 8) ? 100 : 40) : ((pc_color & 8) ? 90 : 30);
    append_number(out, base + ansi_index(pc_color & 7));
}

// Attribute 0x70 compares 5 with 0 and is reversed; 0x07 is not. Equal lightness stays normal.
bool mono_reverse(std::uint8_t attribute)
{
    return lightness[attribute >> 4] > lightness[attribute & 15];
}

bool mono_hidden(std::uint8_t attribute)
{
    return (attribute >> 4) == (attribute & 15);
}

void set_colors(ScreenWriter& w, std::uint8_t attribute, std::string& out)
{
    if (w.color_mode == ColorMode::monochrome) {
        // In monochrome, w.fg holds the reverse flag (0 or 1) instead of a colour, and w.bg is not
        // used. move_to reads w.fg the same way.
        const int reverse = mono_reverse(attribute) ? 1 : 0;
        if (w.fg != reverse) {
            out += reverse ? "\x1b[7m" : "\x1b[27m";
            w.fg = reverse;
        }
        return;
    }
    // The whole high nibble is the background, so bit 7 selects a bright background, not blinking.
    const int f = attribute & 15;
    const int b = attribute >> 4;
    const bool need_f = w.fg != f;
    const bool need_b = w.bg != b;
    if (!need_f && !need_b)
        return;
    out += "\x1b[";
    if (need_f)
        append_color(out, w.color_mode, f, false);
    if (need_f && need_b)
        out += ';';
    if (need_b)
        append_color(out, w.color_mode, b, true);
    out += 'm';
    w.fg = f;
    w.bg = b;
}

std::string_view glyph_for(const ScreenWriter& w, std::uint8_t ch, std::uint8_t attribute)
{
    // Text in its own background colour is invisible on a PC; without colours it would become
    // readable, so a blank is sent.
    if (w.color_mode == ColorMode::monochrome && mono_hidden(attribute))
        return " ";
    return cp437_glyph(ch);
}

// Parameters left out count as 1: (0, 0) gives ESC[H, column 0 of row 4 gives ESC[5H.
void append_cup(std::string& out, int col, int row)
{
    out += "\x1b[";
    if (row > 0 || col > 0)
        append_number(out, row + 1);
    if (col > 0) {
        out += ';';
        append_number(out, col + 1);
    }
    out += 'H';
}

// The cheapest way from where the terminal's cursor is to (col, row). Cells in between that
// already show what the image holds in the current colours may simply be written again.
void move_to(ScreenWriter& w, const std::uint8_t* image, int col, int row, std::string& out)
{
    if (w.at_col == col && w.at_row == row)
        return;

    std::string best;
    append_cup(best, col, row);

    // From column 10 to 12 on row 5, the absolute move takes 7 bytes and ESC[2C takes 4; rewriting
    // two one-byte glyphs takes 2 and wins.
    if (w.at_row == row && w.at_col >= 0) {
        std::string option = "\x1b[";
        if (col > w.at_col) {
            if (col - w.at_col > 1)
                append_number(option, col - w.at_col);
            option += 'C';
        } else {
            if (w.at_col - col > 1)
                append_number(option, w.at_col - col);
            option += 'D';
        }
        if (option.size() < best.size())
            best = option;

        // Rewriting a short gap of cells in the current colours.
        if (image != nullptr && col > w.at_col && col - w.at_col <= 4) {
            std::string gap;
            bool usable = true;
            for (int c = w.at_col; c < col && usable; ++c) {
                const std::uint8_t ch = image[(row * w.cols + c) * 2];
                const std::uint8_t attribute = image[(row * w.cols + c) * 2 + 1];
                const std::uint32_t cell = ch | (attribute << 8);
                const bool same_colors = w.color_mode == ColorMode::monochrome
                                             ? w.fg == (mono_reverse(attribute) ? 1 : 0)
                                             : (w.fg == (attribute & 15) && w.bg == (attribute >> 4));
                // The cell must also match shown: a changed cell in the gap would otherwise be
                // drawn without being recorded.
                usable = same_colors && w.shown[row * w.cols + c] == cell;
                if (usable)
                    gap += glyph_for(w, ch, attribute);
            }
            if (usable && gap.size() < best.size())
                best = gap;
        }
    } else if (col == 0 && w.at_row >= 0 && row > w.at_row && row - w.at_row <= 2) {
        // Line feeds keep the column, so the carriage return is needed to reach column 0. The
        // target row is on the screen, so nothing scrolls.
        std::string option = "\r";
        option.append(static_cast<std::size_t>(row - w.at_row), '\n');
        if (option.size() < best.size())
            best = option;
    }
    out += best;
    w.at_col = col;
    w.at_row = row;
}

} // namespace

void reset_writer(ScreenWriter& w, int cols, int rows, int term_cols, int term_rows)
{
    w.cols = cols;
    w.rows = rows;
    w.term_cols = term_cols;
    w.term_rows = term_rows;
    w.shown.assign(static_cast<std::size_t>(cols) * rows, unknown_cell);
    // Position -1 rules out relative moves, so the next move is absolute.
    w.at_col = w.at_row = -1;
    w.fg = w.bg = -1;
    w.shown_cursor_state = -1;
}

void invalidate(ScreenWriter& w, std::string& out)
{
    std::fill(w.shown.begin(), w.shown.end(), unknown_cell);
    // Colours are reset before the clear, so the erased screen does not take on the last
    // background.
    out += "\x1b[0m\x1b[H\x1b[2J";
    w.at_col = w.at_row = 0;
    w.fg = w.bg = -1;
    w.shown_cursor_state = -1;
}

void paint(ScreenWriter& w, const std::uint8_t* image, std::string& out)
{
    const int last_row = std::min(w.rows, w.term_rows);
    const int last_col = std::min(w.cols, w.term_cols);
    for (int row = 0; row < last_row; ++row) {
        for (int col = 0; col < last_col; ++col) {
            const std::size_t i = static_cast<std::size_t>(row) * w.cols + col;
            const std::uint8_t ch = image[i * 2];
            const std::uint8_t attribute = image[i * 2 + 1];
            const std::uint32_t cell = ch | (attribute << 8);
            // A real cell is at most 0xFFFF, so unknown_cell never matches and is always sent.
            if (w.shown[i] == cell)
                continue;
            // Moving comes before the colour change, so a rewritten gap can use the colours still
            // in force from the previous cell.
            move_to(w, image, col, row, out);
            set_colors(w, attribute, out);
            out += glyph_for(w, ch, attribute);
            w.shown[i] = cell;
            // Line wrap is off, so in the last column the cursor stays where it is.
            w.at_col = col + 1 < w.term_cols ? col + 1 : col;
        }
    }
    paint_cursor(w, out);
}

void paint_cursor(ScreenWriter& w, std::string& out)
{
    const bool on_screen = w.cursor_col >= 0 && w.cursor_row >= 0 && w.cursor_col < w.term_cols &&
                           w.cursor_row < w.term_rows;
    // A cursor outside the terminal is hidden, as no position there could show it.
    const int state = (w.cursor_visible && on_screen) ? (w.cursor_block ? 2 : 1) : 0;
    if (state != w.shown_cursor_state) {
        if (state == 0)
            out += "\x1b[?25l";
        else if (w.cursor_styles)
            out += state == 2 ? "\x1b[1 q\x1b[?25h" : "\x1b[3 q\x1b[?25h";
        else
            out += "\x1b[?25h";
        w.shown_cursor_state = state;
    }
    // The move is checked even when the state is unchanged, since painting leaves the cursor after
    // the last cell written.
    if (state != 0)
        move_to(w, nullptr, w.cursor_col, w.cursor_row, out);
}

std::string sgr_for(ColorMode mode, std::uint8_t attribute)
{
    // A fresh writer knows no colours, so both parts are emitted: 0x1F in indexed mode gives
    // ESC[97;44m.
    ScreenWriter w;
    w.color_mode = mode;
    std::string out;
    set_colors(w, attribute, out);
    return out;
}

} // namespace pc::console
