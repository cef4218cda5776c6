#include "pc/bios.h"

#include <algorithm>
#include <ctime>

#include "pc/console/console.h"

namespace pc::bios {

namespace {

constexpr std::uint8_t color_text_mode = 3;
// How long a keyboard poll that finds nothing waits for a key.
constexpr int key_poll_wait_ms = 10;

// A DOS key code as the BIOS keyboard answers it.
std::uint16_t bios_key_word(int code)
{
    if (code < 0)
        return static_cast<std::uint16_t>((-code & 0xFF) << 8);
    return static_cast<std::uint16_t>(code & 0xFF);
}

} // namespace

void int10(Regs& r)
{
    switch (r.ah()) {
    case 0x00:
        pc::console::leave();
        break;
    case 0x01:
        pc::console::set_cursor_shape(r.ch(), r.cl());
        break;
    case 0x02:
        pc::console::set_cursor_position(r.dl(), r.dh());
        break;
    case 0x0F:
        pc::console::enter();
        r.ax = static_cast<std::uint16_t>((80 << 8) | color_text_mode);
        r.bx = 0; // page 0
        break;
    case 0x10:
        // Border colour and blink control: a terminal has no border, and attribute bit 7
        // always means a bright background there.
        break;
    default:
        break;
    }
}

void int15(Regs& r)
{
    if (r.ah() != 0x86)
        return;
    const std::uint32_t micros = (static_cast<std::uint32_t>(r.cx) << 16) | r.dx;
    timespec ts{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void int16(Regs& r)
{
    switch (r.ah()) {
    case 0x00:
        r.ax = bios_key_word(pc::console::bios_read_key());
        break;
    case 0x01: {
        int code = 0;
        bool waiting = pc::console::bios_peek_key(code);
        if (!waiting) {
            pc::console::pump(key_poll_wait_ms);
            waiting = pc::console::bios_peek_key(code);
        }
        r.zero_flag = !waiting;
        if (waiting)
            r.ax = bios_key_word(code);
        break;
    }
    default:
        break;
    }
}

std::uint8_t data_area(std::uint16_t offset)
{
    switch (offset) {
    case 0x4A:
        return static_cast<std::uint8_t>(pc::console::columns());
    case 0x84: // the last row; the console never offers more rows than one byte counts
        return static_cast<std::uint8_t>(std::min(pc::console::rows(), 256) - 1);
    case 0x17:
        return pc::console::keyboard_flags();
    default:
        return 0;
    }
}

} // namespace pc::bios
