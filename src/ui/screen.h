// The screen image, the owner map and the drawing primitives.
//
// Everything is drawn into the screen image; the event loop copies it to the screen when idle.
// The owner map records, per cell, the table index of the entry that claimed it last. Every call
// takes an owner: with owner 0 every addressed cell is written, otherwise only cells the owner
// still holds, so a control repainting itself leaves alone what later entries have covered.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/records.h"

extern std::int16_t screen_cols;
extern std::int16_t screen_rows;
// screen_rows x screen_cols cells, character then colour, in row order.
extern std::unique_ptr<std::uint8_t[]> screen_image;
// screen_rows x screen_cols owner indexes.
extern std::unique_ptr<std::uint8_t[]> owner_map;

// Colours fixed by the window system.
enum : std::uint8_t {
    COLOR_DESKTOP = 0xE8,  // dark grey on yellow
    COLOR_SHADOW = 0x08,   // dark grey on black
    COLOR_SHUTDOWN = 0x0E, // yellow on black
};

// Line characters of code page 437.
enum : std::uint8_t {
    CH_HLINE = 0xC4,
    CH_TOP_RIGHT = 0xBF,
    CH_VLINE = 0xB3,
    CH_BOTTOM_RIGHT = 0xD9,
    CH_BOTTOM_LEFT = 0xC0,
    CH_TOP_LEFT = 0xDA,
    CH_TEE_LEFT = 0xB4,  // ┤
    CH_TEE_RIGHT = 0xC3, // ├
    CH_DESKTOP = 0xCD,   // ═
};

enum : std::int16_t {
    BOX_SHADOW = 1,
    BOX_FRAME = 2,
    BOX_OPEN_RIGHT = 4,
    BOX_OPEN_BOTTOM = 8,
    BOX_RECOLOR = -1,
};

void fill_run(std::int16_t x, std::int16_t y, std::int32_t count, std::uint16_t color, std::uint16_t ch, std::uint16_t owner);
void fill_column(std::int16_t x, std::int16_t y, std::int16_t count, std::uint16_t color, std::uint16_t ch, std::uint16_t owner);
void color_run(std::int16_t x, std::int16_t y, std::int16_t count, std::uint16_t color, std::uint16_t owner);
void put_text(std::int16_t x, std::int16_t y, const char* text, std::uint16_t color, std::uint16_t owner);
void put_char(std::int16_t x, std::int16_t y, std::uint16_t ch, std::uint16_t owner);
void draw_separator(std::int16_t x, std::int16_t y, std::int16_t width, std::uint16_t color);
void fill_rect(const Rect& rect, std::uint16_t ch, std::uint16_t owner);
void draw_box(const Rect& rect, std::int16_t flags, std::uint16_t owner);
void draw_frame(const Rect& rect, std::int16_t flags, std::uint16_t owner);
void draw_shadow(const Rect& rect);

Rect& set_rect(Rect& rect, std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint16_t color,
               std::uint16_t focus_color);
void move_rect(Rect& rect, std::int16_t dx, std::int16_t dy);
void claim_rect(const Rect& rect, std::uint16_t owner);

// Copies the image to the screen.
void flush_screen();
