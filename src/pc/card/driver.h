// Entry points of the card kit's two drivers. Each call is one "far call" with the function
// number in BX and the arguments in AX, CX and DX; far addresses travel in `address`.
#pragma once

#include <cstddef>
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
//   1 port (AX), 2 interrupt (AX), 3 buffer size in 4 KB units (AX; answers AX 0 when ready),
//   4 speaker on/off (AX), 5 status word (address: std::atomic<std::int16_t>),
//   6 play (AX = handle), 7 record (AX = handle, DX = rate in Hz), 8 stop, 9 end,
//   10 pause, 11 continue, 14 error code (answers AX; pc/card/voice_driver.h names them).
// Play and record answer AX 0 when started. The status word is non-zero (-1, or the value of a
// marker block reached) while a voice runs or is paused, and 0 once the driver is done with the
// file.
void ctvdsk(DriverRegs& regs);

// FM music driver: plays a music block from memory on the FM chip.
//   0 version (answers AX), -3 port (AX), -1 check (carry set: no audio device),
//   1 status byte (address: std::atomic<std::uint8_t>; answers the previous one in address),
//   -2 shut, 8 reset, 4 clock (AX = 1193180 / ticks per second), 2 instruments (address, CX count),
//   12 tempo base (AX = ticks per quarter note: the set-tempo events of the music played next set
//   the length of its ticks; 0, as after a reset: the clock holds throughout),
//   6 play (address of the music block), 7 stop, 5 transpose (AX = signed semitones),
//   9 pause, 10 continue.
// Instruments and play set carry when refused (an address or count outside the file image).
void fmdrv(DriverRegs& regs);

// One call to each driver with the registers filled from the arguments (function numbers may be
// negative); answers the registers as the driver left them.
inline DriverRegs call_ctvdsk(int function, std::uint16_t ax = 0, std::uint16_t dx = 0, void* address = nullptr)
{
    DriverRegs regs;
    regs.bx = static_cast<std::uint16_t>(function);
    regs.ax = ax;
    regs.dx = dx;
    regs.address = address;
    ctvdsk(regs);
    return regs;
}

inline DriverRegs call_fmdrv(int function, std::uint16_t ax = 0, std::uint16_t cx = 0, const void* address = nullptr)
{
    DriverRegs regs;
    regs.bx = static_cast<std::uint16_t>(function);
    regs.ax = ax;
    regs.cx = cx;
    regs.address = const_cast<void*>(address);
    fmdrv(regs);
    return regs;
}

// The loaded music file that the addresses of the next instrument and play calls point into.
// The driver copies what it needs and never reads outside [image, image + size).
void fm_music_image(const void* image, std::size_t size);
