// The mouse driver (interrupt 33h) over the terminal's mouse reports.
#pragma once

#include <cstdint>

#include "pc/registers.h"

namespace pc::mouse {

// Called by the driver when the mouse changes, as a PC driver calls its user routine:
// AX = event bits, BX = buttons, CX = horizontal and DX = vertical position in pixels.
using EventRoutine = void (*)(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx);

// Functions 0 (reset), 1 (show), 2 (hide), 3 (position and buttons), 7 and 8 (ranges).
void int33(Regs& r);
// Function 0Ch: the routine and the events it wants (bit 0 movement, 1 left press, 2 left release).
void set_event_routine(std::uint16_t mask, EventRoutine routine);

// The console reports the mouse at a text cell with the buttons held.
void report(int col, int row, std::uint16_t buttons);

} // namespace pc::mouse
