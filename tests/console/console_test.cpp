// The console's keyboard and mouse as the program sees them through DOS and the mouse driver.
#include <gtest/gtest.h>

#include <vector>

#include "pc/console/console.h"
#include "pc/mouse.h"

namespace {

struct DriverCall {
    std::uint16_t events, buttons, x, y;
    bool operator==(const DriverCall&) const = default;
};
// Filled by record, which gets nothing but the four registers, so the list has to live outside the
// fixture. It outlasts a single test, hence the clear at the end of SetUp.
std::vector<DriverCall> calls;

void record(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx)
{
    calls.push_back({ax, bx, cx, dx});
}

class Console : public testing::Test {
protected:
    // The order matters: the driver reset puts back default ranges, so functions 7 and 8 set the
    // horizontal limit of 632 and the vertical limit of 192 after it. Mask 7 then asks for
    // movement, left press and left release, and clearing last discards whatever the setup itself
    // reported.
    void SetUp() override
    {
        pc::console::use_headless(80, 25);
        pc::console::enter();
        Regs r;
        pc::mouse::int33(r); // reset
        r = Regs{7, 0, 0, 79 * 8};
        pc::mouse::int33(r);
        r = Regs{8, 0, 0, 24 * 8};
        pc::mouse::int33(r);
        pc::mouse::set_event_routine(7, record);
        calls.clear();
    }
};

TEST_F(Console, ExtendedKeysReadAsZeroThenScanCode)
{
    pc::console::feed("\x1bOPx");
    ASSERT_TRUE(pc::console::key_waiting());
    EXPECT_EQ(pc::console::read_key(), 0);
    EXPECT_TRUE(pc::console::key_waiting());
    // ESC O P is F1, scan code 59. The zero and the scan code are two separate reads, so
    // key_waiting must stay true between them.
    EXPECT_EQ(pc::console::read_key(), 59);
    EXPECT_EQ(pc::console::read_key(), 'x');
    EXPECT_FALSE(pc::console::key_waiting());
}

TEST_F(Console, MouseChangesReachTheDriverOneAtATimeAndInOrderWithKeys)
{
    // A click and a key in one burst: the key waits until the click has been seen.
    pc::console::feed("\x1b[<0;3;2M\x1b[<0;3;2mk");
    EXPECT_FALSE(pc::console::key_waiting());
    pc::console::pump(-1);
    ASSERT_EQ(calls.size(), 1u);
    // The report's 3;2 counts from 1, so it is cell 2,1, and at 8 units a cell that makes 16,8.
    // Events 0x03 is movement (1) plus left press (2); the release that follows is 0x04.
    EXPECT_EQ(calls[0], (DriverCall{0x03, 1, 16, 8})) << "moved and pressed at column 2, row 1";
    EXPECT_FALSE(pc::console::key_waiting());
    pc::console::pump(-1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (DriverCall{0x04, 0, 16, 8}));
    EXPECT_TRUE(pc::console::key_waiting());
    EXPECT_EQ(pc::console::read_key(), 'k');
}

TEST_F(Console, PointerStaysWithinTheRangesTheProgramSet)
{
    pc::console::feed("\x1b[<35;200;90M");
    pc::console::pump(-1);
    ASSERT_EQ(calls.size(), 1u);
    // Column 200 would be 199 * 8 = 1592 and row 90 would be 712; both are cut to the limits from
    // SetUp.
    EXPECT_EQ(calls[0].x, 79 * 8);
    EXPECT_EQ(calls[0].y, 24 * 8);
}

TEST_F(Console, StarvedWaitWithoutLimitThrows)
{
    // With no input left and no time limit the wait could never end, so it throws. A starved
    // handler that feeds a key lets the same call return normally.
    EXPECT_THROW(pc::console::pump(-1), pc::console::input_exhausted);
    bool asked = false;
    pc::console::on_starved([&] {
        asked = true;
        pc::console::feed("q");
    });
    pc::console::pump(-1);
    EXPECT_TRUE(asked);
    EXPECT_EQ(pc::console::read_key(), 'q');
}

TEST_F(Console, AltIsNeverSeenHeld)
{
    pc::console::feed("\x1bx");
    EXPECT_EQ(pc::console::keyboard_flags() & 0x08, 0);
}

} // namespace
