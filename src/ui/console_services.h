// Thin calls over the mouse driver, the video BIOS, the BIOS wait, the speaker and DOS.
#pragma once

#include <cstdint>

#include "pc/dos/drives.h"

// Written by mouse_event_handler, read by the event loop.
extern std::int16_t mouse_col;
extern std::int16_t mouse_row;
extern std::int16_t mouse_button;

// Mouse driver.
std::int16_t mouse_reset();
void mouse_call(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx);
void mouse_set_handler(std::uint16_t mask);
void mouse_event_handler(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx);

// Video BIOS.
std::uint8_t get_video_mode();
void set_text_mode();
void set_cursor_shape(std::uint8_t start, std::uint8_t end);
void hide_cursor();
void set_cursor_pos(std::uint8_t col, std::uint8_t row);
void set_border_color(std::uint8_t color);
void disable_blink();

// Speaker and waiting.
void speaker_set_freq(std::uint16_t hz);
void delay_seconds(double seconds);
void tone(std::uint16_t hz, double seconds);
void error_buzz();

// DOS.
// Function 0Eh: makes drive (0 = A:, the low byte counts) current when it exists; answers the
// number of logical drives.
std::int16_t select_drive(std::int16_t drive);

// DOS critical errors: every one is answered with Ignore, so a DOS call that meets a drive that
// is not ready returns to its caller, which judges the result itself.
int critical_error_handler(const pc::dos::CriticalError& error);
