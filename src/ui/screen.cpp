/*
 * Draws into a memory image of the screen, two bytes a cell, and copies it out on request. The
 * drawing calls turn x and y into a linear cell number and pass each cell through may_write, which
 * checks the bounds and, for a non-zero owner, that claim_rect last gave the cell to that owner.
 * Larger shapes such as draw_box are built from runs and columns and set screen_dirty, which makes
 * the event loop call flush_screen. start_ui allocates both buffers; without the image nothing is
 * written.
 */
#include "ui/screen.h"

#include "pc/console/console.h"
#include "ui/console_services.h"
#include "ui/event_loop.h"

std::int16_t screen_cols = 0;
std::int16_t screen_rows = 0;
std::unique_ptr<std::uint8_t[]> screen_image;
std::unique_ptr<std::uint8_t[]> owner_map;

namespace {

std::int32_t cell_count()
{
    return static_cast<std::int32_t>(screen_cols) * screen_rows;
}

// Linear cell number of (x, y); a run that passes the last column goes on in the next row.
std::int32_t cell_at(std::int32_t x, std::int32_t y)
{
    return y * screen_cols + x;
}

// The owner rule, and the buffers' bounds: nothing is ever written outside them.
bool may_write(std::int32_t cell, std::uint16_t owner)
{
    // The bound is on the linear number, so an x past the right edge is not refused here but lands
    // in the next row. An owner is compared by its low byte, which is what claim_rect stores.
    if (cell < 0 || cell >= cell_count() || !screen_image)
        return false;
    return owner == 0 || owner_map[cell] == static_cast<std::uint8_t>(owner);
}

void write_cell(std::int32_t cell, std::uint16_t color, std::uint16_t ch)
{
    screen_image[cell * 2] = static_cast<std::uint8_t>(ch);
    screen_image[cell * 2 + 1] = static_cast<std::uint8_t>(color);
}

std::int16_t width_of(const Rect& r)
{
    return static_cast<std::int16_t>(r.x2 - r.x1 + 1);
}

std::int16_t height_of(const Rect& r)
{
    return static_cast<std::int16_t>(r.y2 - r.y1 + 1);
}

} // namespace

void fill_run(std::int16_t x, std::int16_t y, std::int32_t count, std::uint16_t color, std::uint16_t ch, std::uint16_t owner)
{
    const std::int32_t start = cell_at(x, y);
    for (std::int32_t k = 0; k < count; ++k)
        if (may_write(start + k, owner))
            write_cell(start + k, color, ch);
}

void fill_column(std::int16_t x, std::int16_t y, std::int16_t count, std::uint16_t color, std::uint16_t ch, std::uint16_t owner)
{
    // Without this test column 80 of an 80-column screen, row 3, would be cell 320, the first cell
    // of row 4.
    if (x < 0 || x >= screen_cols)
        return;
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t cell = cell_at(x, y + k);
        if (may_write(cell, owner))
            write_cell(cell, color, ch);
    }
}

void color_run(std::int16_t x, std::int16_t y, std::int16_t count, std::uint16_t color, std::uint16_t owner)
{
    const std::int32_t start = cell_at(x, y);
    for (std::int32_t k = 0; k < count; ++k)
        if (may_write(start + k, owner))
            screen_image[(start + k) * 2 + 1] = static_cast<std::uint8_t>(color);
    screen_dirty = 1;
}

void put_text(std::int16_t x, std::int16_t y, const char* text, std::uint16_t color, std::uint16_t owner)
{
    std::int32_t cell = cell_at(x, y);
    // A refused cell still uses up its character, so text partly covered by another entry stays in
    // its place.
    for (const char* p = text; *p != '\0'; ++p, ++cell)
        if (may_write(cell, owner))
            write_cell(cell, color, static_cast<std::uint8_t>(*p));
    screen_dirty = 1;
}

void put_char(std::int16_t x, std::int16_t y, std::uint16_t ch, std::uint16_t owner)
{
    const std::int32_t cell = cell_at(x, y);
    if (may_write(cell, owner))
        screen_image[cell * 2] = static_cast<std::uint8_t>(ch);
}

void draw_separator(std::int16_t x, std::int16_t y, std::int16_t width, std::uint16_t color)
{
    fill_run(x, y, width, color, CH_HLINE, 0);
    put_char(static_cast<std::int16_t>(x + width - 1), y, CH_TEE_LEFT, 0);
    put_char(x, y, CH_TEE_RIGHT, 0);
}

void fill_rect(const Rect& rect, std::uint16_t ch, std::uint16_t owner)
{
    for (std::int16_t row = rect.y1; row <= rect.y2; ++row)
        fill_run(rect.x1, row, width_of(rect), rect.color, ch, owner);
    screen_dirty = 1;
}

void draw_box(const Rect& rect, std::int16_t flags, std::uint16_t owner)
{
    const std::int16_t width = width_of(rect);
    // BOX_RECOLOR is -1, with every bit set, so it has to be caught before the flag tests below.
    // It keeps the characters and changes the colours only.
    if (flags == BOX_RECOLOR) {
        for (std::int16_t row = rect.y1; row <= rect.y2; ++row)
            color_run(rect.x1, row, width, rect.color, owner);
        return;
    }
    for (std::int16_t row = rect.y1; row <= rect.y2; ++row)
        fill_run(rect.x1, row, width, rect.color, ' ', owner);
    if (flags & BOX_SHADOW)
        draw_shadow(rect);
    if (flags & BOX_FRAME)
        draw_frame(rect, flags, owner);
    screen_dirty = 1;
}

void draw_frame(const Rect& rect, std::int16_t flags, std::uint16_t owner)
{
    const std::int16_t x = rect.x1;
    const std::int16_t y = rect.y1;
    const std::int16_t w = width_of(rect);
    const std::int16_t h = height_of(rect);
    const std::uint16_t k = rect.color;
    const auto right = static_cast<std::int16_t>(x + w - 1);
    const auto bottom = static_cast<std::int16_t>(y + h - 1);

    fill_run(x, y, w, k, CH_HLINE, owner);
    put_char(x, y, CH_TOP_LEFT, owner);
    // h - 1 cells from the second row reach the bottom row too: rows 5 to 9 give 4 cells, 6 to 9.
    // Each corner is therefore put down after the lines that cross it.
    fill_column(x, static_cast<std::int16_t>(y + 1), static_cast<std::int16_t>(h - 1), k, CH_VLINE, owner);
    if (!(flags & BOX_OPEN_BOTTOM)) {
        fill_run(x, bottom, w, k, CH_HLINE, owner);
        put_char(x, bottom, CH_BOTTOM_LEFT, owner);
    }
    if (flags & BOX_OPEN_RIGHT)
        return;
    put_char(right, y, CH_TOP_RIGHT, owner);
    fill_column(right, static_cast<std::int16_t>(y + 1), static_cast<std::int16_t>(h - 1), k, CH_VLINE, owner);
    if (flags & BOX_OPEN_BOTTOM)
        return;
    put_char(right, bottom, CH_BOTTOM_RIGHT, owner);
}

// For a box over columns 10 to 20 and rows 5 to 8 this darkens columns 12 to 22 of row 9 and
// columns 21 and 22 of rows 6 to 8. Cells go one at a time so that the column test can stop a run
// from wrapping; may_write drops rows below the screen.
void draw_shadow(const Rect& rect)
{
    // The shadow lies two columns right and one row down; what falls off the screen is dropped.
    for (std::int16_t col = static_cast<std::int16_t>(rect.x1 + 2); col <= rect.x2 + 2; ++col)
        if (col < screen_cols)
            color_run(col, static_cast<std::int16_t>(rect.y2 + 1), 1, COLOR_SHADOW, 0);
    for (std::int16_t row = static_cast<std::int16_t>(rect.y1 + 1); row <= rect.y2; ++row)
        for (std::int16_t col = static_cast<std::int16_t>(rect.x2 + 1); col <= rect.x2 + 2; ++col)
            if (col < screen_cols)
                color_run(col, row, 1, COLOR_SHADOW, 0);
    screen_dirty = 1;
}

Rect& set_rect(Rect& rect, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t color,
               std::uint16_t focus_color)
{
    rect = Rect{x1, y1, x2, y2, color, focus_color};
    return rect;
}

void move_rect(Rect& rect, std::int16_t dx, std::int16_t dy)
{
    rect.x1 = static_cast<std::int16_t>(rect.x1 + dx);
    rect.x2 = static_cast<std::int16_t>(rect.x2 + dx);
    rect.y1 = static_cast<std::int16_t>(rect.y1 + dy);
    rect.y2 = static_cast<std::int16_t>(rect.y2 + dy);
}

// A later claim replaces an earlier one, so the topmost entry has to claim last to keep its cells.
// Parts outside the screen are skipped.
void claim_rect(const Rect& rect, std::uint16_t owner)
{
    if (!owner_map)
        return;
    for (std::int32_t row = rect.y1; row <= rect.y2; ++row) {
        if (row < 0 || row >= screen_rows)
            continue;
        for (std::int32_t col = rect.x1; col <= rect.x2; ++col)
            if (col >= 0 && col < screen_cols)
                owner_map[cell_at(col, row)] = static_cast<std::uint8_t>(owner);
    }
}

void flush_screen()
{
    if (!screen_image)
        return;
    // The mouse cursor is taken off during the copy, so that the driver does not later put back a
    // cell saved from the old picture.
    mouse_call(2, 0, 0, 0);
    pc::console::copy_to_video(screen_image.get(), static_cast<std::size_t>(cell_count()));
    mouse_call(1, 0, 0, 0);
}
