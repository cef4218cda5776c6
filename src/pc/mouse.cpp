/*
 * Keeps the state of one mouse, in pixels, and serves it in two directions. The console's report
 * scales a text cell to pixels, works out which events happened since the last report and calls
 * the registered routine; int33 lets the program read or change the same state through registers.
 * All functions share the single static driver, and the routine runs inside report, before it
 * returns.
 */
#include "pc/mouse.h"

#include <algorithm>

namespace pc::mouse {

namespace {

// Text cells are 8 x 8 pixels to the driver.
constexpr int cell_pixels = 8;

struct Driver {
    int x = 0;
    int y = 0;
    std::uint16_t buttons = 0;
    int min_x = 0, max_x = 639;
    int min_y = 0, max_y = 199;
    int cursor_level = -1; // shown when 0, as the driver counts it
    std::uint16_t mask = 0;
    EventRoutine routine = nullptr;
};

Driver driver;

} // namespace

void int33(Regs& r)
{
    switch (r.ax) {
    case 0x0000: // reset: a two-button mouse is there; the cursor hidden, at the centre
        // The centre is that of the current ranges; with the initial ones it is 319, 99.
        driver.x = (driver.min_x + driver.max_x) / 2;
        driver.y = (driver.min_y + driver.max_y) / 2;
        driver.cursor_level = -1;
        driver.mask = 0;
        driver.routine = nullptr;
        r.ax = 0xFFFF;
        r.bx = 2;
        break;
    case 0x0001:
        // Shows never count above 0, but hides add up: two hides from 0 give -2, and two shows are
        // needed before the cursor is visible again.
        if (driver.cursor_level < 0)
            ++driver.cursor_level;
        break;
    case 0x0002:
        --driver.cursor_level;
        break;
    case 0x0003:
        r.bx = driver.buttons;
        r.cx = static_cast<std::uint16_t>(driver.x);
        r.dx = static_cast<std::uint16_t>(driver.y);
        break;
    case 0x0007:
        // The limits may come in either order; sorting them keeps min <= max, which std::clamp
        // requires here and in report.
        driver.min_x = std::min<int>(r.cx, r.dx);
        driver.max_x = std::max<int>(r.cx, r.dx);
        driver.x = std::clamp(driver.x, driver.min_x, driver.max_x);
        break;
    case 0x0008:
        driver.min_y = std::min<int>(r.cx, r.dx);
        driver.max_y = std::max<int>(r.cx, r.dx);
        driver.y = std::clamp(driver.y, driver.min_y, driver.max_y);
        break;
    default:
        break;
    }
}

void set_event_routine(std::uint16_t mask, EventRoutine routine)
{
    driver.mask = mask;
    driver.routine = routine;
}

void report(int col, int row, std::uint16_t buttons)
{
    // Column 79 gives 632; column 80 would give 640 and is held at 639. Clamping comes before the
    // comparison, so moving about beyond a limit is no movement event.
    const int x = std::clamp(col * cell_pixels, driver.min_x, driver.max_x);
    const int y = std::clamp(row * cell_pixels, driver.min_y, driver.max_y);
    std::uint16_t events = 0;
    if (x != driver.x || y != driver.y)
        events |= 0x01;
    // Going from buttons 1 to 2 gives pressed = 2 and released = 1, hence events 0x08 | 0x04 =
    // 0x0C.
    const std::uint16_t pressed = buttons & ~driver.buttons;
    const std::uint16_t released = driver.buttons & ~buttons;
    if (pressed & 1) events |= 0x02;
    if (released & 1) events |= 0x04;
    if (pressed & 2) events |= 0x08;
    if (released & 2) events |= 0x10;
    if (pressed & 4) events |= 0x20;
    if (released & 4) events |= 0x40;
    // The new state is stored before the call, so a routine that asks function 3 sees the position
    // it was called for.
    driver.x = x;
    driver.y = y;
    driver.buttons = buttons;
    if (driver.routine != nullptr && (events & driver.mask) != 0)
        driver.routine(events & driver.mask, buttons, static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y));
}

} // namespace pc::mouse
