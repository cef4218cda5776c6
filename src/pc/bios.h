// The BIOS services the program calls: video (interrupt 10h), wait (interrupt 15h) and the
// data area at segment 0040h.
#pragma once

#include <cstdint>

#include "pc/registers.h"

namespace pc::bios {

// AH = 00h set mode (gives the terminal back: the screen as the shell had it), 01h cursor shape,
// 02h cursor position, 0Fh get mode (takes the terminal for the full-screen text mode),
// AX = 1001h border colour, 1003h blink or bright backgrounds.
void int10(Regs& r);

// AH = 86h: wait CX:DX microseconds.
void int15(Regs& r);

// A byte of the BIOS data area, 0040:offset (4Ah columns, 84h last row, 17h keyboard flags).
std::uint8_t data_area(std::uint16_t offset);

} // namespace pc::bios
