// The BIOS keyboard service (INT 16h) over the headless console: what the music key loop reads.
#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/console/console.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/console_services.h"

namespace {

// Puts one control with an empty rectangle in the main list and starts the headless console anew
// before a test.
class BiosKeyboard : public ::testing::Test {
protected:
    Control keeper;
    void SetUp() override
    {
        keeper.handler = test::recording_handler;
        keeper.rect = Rect{0, 0, 0, 0, 0x07, 0x70};
        test::set_main_controls({&keeper});
        test::start_headless();
    }

    // Puts the function number in AH and 0 in AL, so call(1) enters with AX = 0x0100, and returns
    // the registers as the service left them. Function 1 looks at the next key and reports an
    // empty buffer in the zero flag; function 0 takes the key.
    static Regs call(std::uint8_t function)
    {
        Regs r;
        r.ax = static_cast<std::uint16_t>(function << 8);
        pc::bios::int16(r);
        return r;
    }
};

TEST_F(BiosKeyboard, LooksWithoutTakingAndReadsCharactersAndExtendedKeys)
{
    EXPECT_TRUE(call(1).zero_flag) << "nothing typed";
    test::type("p\x1b[D\x1b[C");
    Regs r = call(1);
    EXPECT_FALSE(r.zero_flag);
    EXPECT_EQ(r.ax, 'p');
    EXPECT_EQ(call(1).ax, 'p') << "looking leaves the key in place";
    EXPECT_EQ(call(0).ax, 'p');
    EXPECT_EQ(call(0).ax, 0x4B00) << "Left: the scan code in AH, 0 in AL";
    EXPECT_EQ(call(1).ax, 0x4D00);
    EXPECT_EQ(call(0).ax, 0x4D00);
    EXPECT_TRUE(call(1).zero_flag);
}

TEST_F(BiosKeyboard, MouseChangesInFrontOfAKeyGoToTheMouseDriver)
{
    // Three mouse changes stand in front of the key. The look for 'c' has to work through them and
    // leaves the last position, 31 and 8, with the button up.
    test::type(test::sgr_press(30, 7) + test::sgr_release(30, 7) + test::sgr_move(31, 8, false) + "c");
    EXPECT_FALSE(pc::console::key_waiting()) << "DOS sees the mouse first, one change at a time";
    const Regs r = call(1);
    EXPECT_FALSE(r.zero_flag) << "the BIOS read is not held back by the mouse";
    EXPECT_EQ(r.ax, 'c');
    EXPECT_EQ(mouse_col, 31);
    EXPECT_EQ(mouse_row, 8);
    EXPECT_EQ(mouse_button, 0);
    EXPECT_EQ(call(0).ax, 'c');
}

TEST_F(BiosKeyboard, ReadWaitsForAKey)
{
    pc::console::on_starved([] { test::type("\x1b"); });
    EXPECT_EQ(call(0).ax, 27);
    pc::console::on_starved(nullptr);
}

TEST_F(BiosKeyboard, ALookThatFindsNothingGivesTheFeedAChance)
{
    int waits = 0;
    pc::console::on_timed_wait([&] {
        // The third wait supplies the key. The count must still be 3 afterwards, so a look that
        // finds a key costs no further wait.
        if (++waits == 3)
            test::type("x");
    });
    Regs r;
    do
        r = call(1);
    while (r.zero_flag);
    pc::console::on_timed_wait(nullptr);
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(r.ax, 'x');
}

} // namespace
