// The BIOS services the program calls: video (interrupt 10h), wait (interrupt 15h), keyboard
// (interrupt 16h) and the data area at segment 0040h.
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

// AH = 00h: waits for a key and takes it; AH = 01h: ZF clear when a key is waiting, which is
// left in place. Both answer the key in AX: the scan code in AH and the character in AL, AL 0
// for an extended key (AX 4B00h for Left). A terminal sends characters, not key positions, so
// AH is 0 for a character. Function 01h finding no key first gives the terminal a few
// milliseconds to deliver one (a wake-up from the sound drivers cuts that short), so that a
// program polling the keyboard does not spin. Mouse changes queued before a key go to the mouse
// driver and never hold it back.
void int16(Regs& r);

// A byte of the BIOS data area, 0040:offset (4Ah columns, 84h last row, 17h keyboard flags).
std::uint8_t data_area(std::uint16_t offset);

} // namespace pc::bios
