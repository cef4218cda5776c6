// Push buttons, labels and radio buttons, driven with real key and mouse input.
#include <gtest/gtest.h>

#include "controls/buttons.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/application.h"
#include "ui/dialog.h"
#include "ui/screen.h"

using test::received;
using test::text_at;

namespace {

// Draws push buttons, labels and a radio button on a headless screen and checks both the cells
// they paint and the commands the window receives. The fixture puts five controls into the main
// window's table as entries 2 to 6, starts the screen and empties the message log, so start-up
// messages do not count. A test then queues keys or mouse reports, lets run_until_done work
// through them, and asks commands_from how often entry 1, the window, was sent a given id. The log
// is not emptied between the steps of a test, so these counts add up.
int commands_from(std::int16_t id)
{
    int n = 0;
    for (const auto& r : received)
        if (r.index == 1 && r.message == MSG_COMMAND && r.p1 == id)
            ++n;
    return n;
}

class Controls : public testing::Test {
protected:
    PushButton ok;
    PushButton other;
    Label wide;
    Label tall;
    RadioButton radio;

    void SetUp() override
    {
        ok.handler = push_button_handler;
        // Both corners belong to the rect: columns 10 to 18 make nine cells. The last two values
        // are the colours without and with the focus.
        ok.rect = Rect{10, 5, 18, 5, 0x70, 0x7E};
        ok.id = 61;
        ok.text = "OK";
        other.handler = push_button_handler;
        other.rect = Rect{30, 5, 38, 5, 0x70, 0x7E};
        other.id = 62;
        other.text = "Other";
        wide.handler = label_handler;
        wide.rect = Rect{10, 10, 25, 10, 0x1E, 0x1E};
        wide.text = "ABCDEFGHIJKLMNOPQRST"; // 20 characters in 16 columns
        tall.handler = label_handler;
        tall.rect = Rect{40, 10, 49, 14, 0x1E, 0x1E};
        tall.text = "mid";
        radio.handler = radio_button_handler;
        radio.rect = Rect{10, 16, 25, 16, 0x70, 0x7F};
        radio.id = 63;
        radio.text = "Voice";
        test::set_main_controls({&ok, &other, &wide, &tall, &radio});
        test::start_headless();
        received.clear();
    }
};

TEST_F(Controls, ButtonCommandsOnReleaseInsideOnly)
{
    test::press(12, 5);
    test::type(test::sgr_move(20, 5, true));
    test::release(20, 5);
    test::run_until_done(&main_window.result);
    EXPECT_EQ(commands_from(61), 0) << "released off the button";

    test::click(12, 5);
    test::run_until_done(&main_window.result);
    EXPECT_EQ(commands_from(61), 1);
}

// The release is judged by the rect of Other, which took the focus at the press. Column 12 lies
// over OK but outside Other, so neither id is sent.
TEST_F(Controls, ReleaseGoesToTheFocusedControlNotTheOneUnderThePointer)
{
    test::press(32, 5); // "Other" takes the focus
    test::type(test::sgr_move(12, 5, true));
    test::release(12, 5);
    test::run_until_done(&main_window.result);
    EXPECT_EQ(commands_from(61), 0);
    EXPECT_EQ(commands_from(62), 0) << "released outside Other";
}

TEST_F(Controls, DoubleClickPressesTwice)
{
    test::click(12, 5);
    test::click(12, 5);
    test::run_until_done(&main_window.result);
    EXPECT_EQ(commands_from(61), 2);
}

TEST_F(Controls, EnterAndSpacePressTheFocusedButton)
{
    test::type("\r \t\r");
    test::run_until_done(&main_window.result);
    EXPECT_EQ(commands_from(61), 2);
    EXPECT_EQ(commands_from(62), 1);
}

TEST_F(Controls, ButtonLooksAndCentredText)
{
    EXPECT_EQ(text_at(10, 5, 9), "   OK    ");
    EXPECT_EQ(test::attr_at(10, 5), 0x7E) << "focused at start";
    EXPECT_EQ(test::attr_at(30, 5), 0x70);
    set_control_text(61, "Changed");
    EXPECT_EQ(text_at(10, 5, 9), "   OK    ") << "a button keeps its own text";
}

// Centring gives (16 - 20) / 2 = -2, so A and B would land on columns 8 and 9, and S and T on 26
// and 27. Those four are cut off and C to R remain.
TEST_F(Controls, LabelTextWiderThanTheLabelShowsOnlyItsOwnCells)
{
    EXPECT_EQ(text_at(10, 10, 16), "CDEFGHIJKLMNOPQR");
    EXPECT_EQ(test::char_at(9, 10), ' ') << "nothing painted left of the label";
    EXPECT_EQ(test::char_at(26, 10), ' ');
}

// Rows 10 to 14 have row 12 as their middle; the 7 spare columns split into 3 before the text and
// 4 after it.
TEST_F(Controls, LabelTextSitsOnTheMiddleRow)
{
    EXPECT_EQ(text_at(40, 12, 10), "   mid    ");
    EXPECT_EQ(text_at(40, 10, 10), "          ");
}

TEST_F(Controls, LabelWithoutTextDisappearsAtTheNextFullRedraw)
{
    wide.text = nullptr;
    redraw_all();
    EXPECT_EQ(text_at(10, 10, 16), std::string(16, ' '));
    EXPECT_EQ(test::attr_at(10, 10), 0x10) << "the window's own colour shows through";
    EXPECT_EQ(test::owner_at(10, 10), 1);
}

TEST_F(Controls, RadioButtonShowsItsStateAndSendsItsId)
{
    EXPECT_EQ(text_at(10, 16, 10), " ( ) Voice");
    set_check(63, 1);
    EXPECT_EQ(text_at(10, 16, 10), " (\xFE) Voice");
    test::click(11, 16);
    test::run_until_done(&main_window.result);
    EXPECT_EQ(commands_from(63), 1);
    EXPECT_EQ(radio.state, 1) << "a radio button never switches itself";
}

} // namespace
