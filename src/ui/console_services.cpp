#include "ui/console_services.h"

#include <algorithm>

#include "pc/bios.h"
#include "pc/console/console.h"
#include "pc/dos/drives.h"
#include "pc/mouse.h"
#include "pc/ports.h"

std::int16_t mouse_col = 0;
std::int16_t mouse_row = 0;
std::int16_t mouse_button = 0;

std::int16_t mouse_reset()
{
    Regs r;
    r.ax = 0;
    pc::mouse::int33(r);
    return r.ax == 0xFFFF ? 1 : 0;
}

void mouse_call(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx)
{
    Regs r{ax, bx, cx, dx};
    pc::mouse::int33(r);
}

void mouse_set_handler(std::uint16_t mask)
{
    pc::mouse::set_event_routine(mask, mouse_event_handler);
}

void mouse_event_handler(std::uint16_t, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx)
{
    mouse_button = static_cast<std::int16_t>(bx & 1);
    mouse_col = static_cast<std::int16_t>(cx >> 3);
    mouse_row = static_cast<std::int16_t>(dx >> 3);
}

std::uint8_t get_video_mode()
{
    Regs r;
    r.ax = 0x0F00;
    pc::bios::int10(r);
    return r.al();
}

void set_text_mode()
{
    Regs r;
    r.ax = 0x0003;
    pc::bios::int10(r);
}

void set_cursor_shape(std::uint8_t start, std::uint8_t end)
{
    Regs r;
    r.ax = 0x0100;
    r.cx = static_cast<std::uint16_t>((start << 8) | end);
    pc::bios::int10(r);
}

void hide_cursor()
{
    set_cursor_shape(0x20, 0);
}

void set_cursor_pos(std::uint8_t col, std::uint8_t row)
{
    Regs r;
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = static_cast<std::uint16_t>((row << 8) | col);
    pc::bios::int10(r);
}

void set_border_color(std::uint8_t color)
{
    Regs r;
    r.ax = 0x1001;
    r.bx = static_cast<std::uint16_t>(color << 8);
    pc::bios::int10(r);
}

void disable_blink()
{
    Regs r;
    r.ax = 0x1003;
    r.bx = 0;
    pc::bios::int10(r);
}

void speaker_set_freq(std::uint16_t hz)
{
    // Timer channel 2, low byte then high byte, square wave, binary counting.
    port_out(0x43, 0xB6);
    const std::uint32_t divisor = hz == 0 ? 0 : 1193280u / hz;
    port_out(0x42, static_cast<std::uint8_t>(divisor & 0xFF));
    port_out(0x42, static_cast<std::uint8_t>((divisor >> 8) & 0xFF));
}

void delay_seconds(double seconds)
{
    if (seconds < 0)
        return;
    seconds = std::min(seconds, 4294.967295);
    const auto micros = static_cast<std::uint32_t>(seconds * 1000000.0);
    Regs r;
    r.ax = 0x8600;
    r.cx = static_cast<std::uint16_t>(micros >> 16);
    r.dx = static_cast<std::uint16_t>(micros & 0xFFFF);
    pc::bios::int15(r);
}

void tone(std::uint16_t hz, double seconds)
{
    // One tone for a burst of input: keys that were already waiting when a tone sounded (a paste,
    // keys typed ahead while the program was busy) sound none of their own, or the program would
    // stop for each of them in turn, as deaf as it is slow to show them.
    static std::uint32_t sounded_for = pc::console::input_burst() - 1;
    const std::uint32_t burst = pc::console::input_burst();
    if (burst == sounded_for)
        return;
    sounded_for = burst;
    speaker_set_freq(hz);
    port_out(0x61, static_cast<std::uint8_t>(port_in(0x61) | 3));
    delay_seconds(seconds);
    port_out(0x61, static_cast<std::uint8_t>(port_in(0x61) & 0xFC));
}

void error_buzz()
{
    tone(110, 0.2);
}

std::int16_t select_drive(std::int16_t drive)
{
    return static_cast<std::int16_t>(pc::dos::select_drive(static_cast<std::uint8_t>(drive)));
}

int critical_error_handler(const pc::dos::CriticalError&)
{
    return pc::dos::CRITICAL_IGNORE;
}
