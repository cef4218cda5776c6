// The scroll bar on its own: what it draws, and the requests its presses and drags send.
#include <gtest/gtest.h>

#include <vector>

#include "controls/scroll_bar.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/application.h"
#include "ui/dialog.h"

namespace {

// A vertical bar 9 rows tall (arrows on rows 11 and 19, track 12 to 18) and a horizontal one,
// after a control that keeps the focus. Their requests reach the test's main window.
class ScrollBarTest : public testing::Test {
protected:
    // The window numbers its controls from 2, so this one is 2, the vertical bar 3 and the
    // horizontal bar 4. The scroll position calls below take these numbers.
    Control keeper;
    ScrollBar vertical;
    ScrollBar horizontal;

    void SetUp() override
    {
        keeper.handler = test::recording_handler;
        keeper.rect = Rect{2, 2, 10, 2, 0x70, 0x07};
        vertical.handler = scroll_bar_handler;
        vertical.rect = Rect{46, 11, 46, 19, 0x30, 0x0E};
        vertical.id = 14;
        horizontal.handler = scroll_bar_handler;
        horizontal.rect = Rect{2, 9, 46, 9, 0x30, 0x0E};
        horizontal.id = 8;
        test::set_main_controls({&keeper, &vertical, &horizontal});
        test::start_headless();
        // Starting up may send messages of its own; the record is emptied so that it holds only
        // what a test causes.
        test::received.clear();
    }

    // Handles the keys and mouse events queued so far; until then a click has had no effect.
    static void run()
    {
        test::run_until_done(&main_window.result);
    }

    // The scroll codes that reached the main window, in order.
    static std::vector<int> requests(std::int16_t message)
    {
        std::vector<int> codes;
        for (const auto& r : test::received)
            if (r.index == 1 && r.message == message)
                codes.push_back(r.p1);
        return codes;
    }
};

TEST_F(ScrollBarTest, Looks)
{
    // In the DOS character set 0x18, 0x19, 0x1B and 0x1A are the up, down, left and right arrows,
    // 0xDB is the thumb's solid block and 0xB0 the shaded track.
    EXPECT_EQ(test::text_at(46, 11, 1), "\x18");
    EXPECT_EQ(test::text_at(46, 12, 1), "\xDB");
    EXPECT_EQ(test::text_at(46, 13, 1), "\xB0");
    EXPECT_EQ(test::text_at(46, 19, 1), "\x19");
    EXPECT_EQ(test::text_at(2, 9, 4), "\x1B\xDB\xB0\xB0");
    EXPECT_EQ(test::text_at(46, 9, 1), "\x1A");
    EXPECT_EQ(test::attr_at(46, 12), 0x30);
}

TEST_F(ScrollBarTest, PressesSendLineAndPageRequests)
{
    set_scroll_pos(3, 3, 1); // thumb on row 15
    // The comma keeps the run inside the loop, so each press is finished before the next. The
    // thumb stays on row 15 throughout, because a bar only sends its request and does not move by
    // itself; rows 12 and 18 therefore stay above and below it.
    for (int row : {11, 19, 12, 18, 15})
        test::click(46, row), run();
    EXPECT_EQ(requests(MSG_SCROLL_V), (std::vector<int>{SCROLL_LINE_BACK, SCROLL_LINE_FORWARD, SCROLL_PAGE_BACK,
                                                         SCROLL_PAGE_FORWARD, SCROLL_TO_THUMB}))
        << "the thumb itself sends nothing until it is let go";
    test::click(2, 9), run();
    // The horizontal thumb is still at column 3, so column 40 lies after it and asks for a page
    // forward.
    test::click(40, 9), run();
    EXPECT_EQ(requests(MSG_SCROLL_H), (std::vector<int>{SCROLL_LINE_BACK, SCROLL_PAGE_FORWARD}));
    for (const auto& r : test::received) {
        if (r.message == MSG_SCROLL_H) {
            EXPECT_EQ(r.p2, 8) << "the bar's id in the low word";
        }
    }
}

TEST_F(ScrollBarTest, DraggingStopsAtTheTrackEnds)
{
    test::press(46, 12);
    test::type(test::sgr_move(46, 24, true));
    run();
    // The last track row is 18, so the highest position is 18 - 12 = 6 however far the mouse goes.
    EXPECT_EQ(vertical.position, 6);
    EXPECT_EQ(test::text_at(46, 18, 1), "\xDB");
    EXPECT_EQ(test::attr_at(46, 18), 0x0E) << "the dragged thumb in the focus colour";
    EXPECT_TRUE(requests(MSG_SCROLL_V).empty());
    test::type(test::sgr_move(46, 0, true));
    run();
    EXPECT_EQ(vertical.position, 0);
    test::release(46, 0);
    run();
    // Two drags and one release make a single request.
    EXPECT_EQ(requests(MSG_SCROLL_V), (std::vector<int>{SCROLL_TO_THUMB}));
}

TEST_F(ScrollBarTest, SetScrollPosClampsToTheTrack)
{
    set_scroll_pos(4, 100, 1);
    // The track runs from column 3 to 45, which is 43 cells, so the highest position is 42.
    EXPECT_EQ(get_scroll_pos(4), 42);
    EXPECT_EQ(test::text_at(45, 9, 1), "\xDB");
    set_scroll_pos(4, -5, 0);
    EXPECT_EQ(get_scroll_pos(4), 0);
    set_scroll_pos(2, 5, 1); // not a scroll bar: nothing happens
    EXPECT_EQ(get_scroll_pos(2), 0);
}

TEST_F(ScrollBarTest, OnlyTheMouseGivesABarTheFocus)
{
    test::type("\t");
    run();
    EXPECT_EQ(focus_index, 2) << "Tab passes over both bars back to the keeper";
    test::click(46, 14);
    run();
    EXPECT_EQ(focus_index, 3);
    // A key pressed while the bar has the focus sends the focus back to the keeper.
    test::type("\x1b[A"); // Up
    run();
    EXPECT_EQ(focus_index, 2);
}

} // namespace
