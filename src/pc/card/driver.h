// Entry points of the card kit's two drivers. Each call is one "far call" with the function
// number in BX and the arguments in AX, CX and DX; far addresses travel in `address`.
#pragma once

#include <cstdint>

struct DriverRegs {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0; // function number
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    void* address = nullptr; // a far address passed in or handed back (DX:AX on the PC)
    bool carry = false;
};

// Voice disk driver: plays and records voice files through open DOS handles.
void ctvdsk(DriverRegs& regs);

// FM music driver: plays a music block from memory on the FM chip.
void fmdrv(DriverRegs& regs);
