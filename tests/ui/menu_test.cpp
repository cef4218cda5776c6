// Menus: opening, highlighting and choosing by mouse and keys, closing through a full redraw,
// hidden menus.
#include <gtest/gtest.h>

#include "controls/menu.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/application.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

using test::received;
using test::text_at;

namespace {

// Opens pull-down menus with mouse reports and keys and checks what is highlighted, what is drawn
// and which command the window receives. The fixture places four one-row titles in the main
// window's table as entries 2 to 5, the third of them hidden. Each test queues input, calls run to
// let the event loop handle it, and then reads the menu's own state, the screen and the ids
// collected by commands. Items are numbered from 1, and highlighted is 0 while none is chosen.
constexpr MenuItem file_items[] = {
    {"Play files    Alt+P", 40}, {"Record files  Alt+R", 41}, {"DOS Gateway   Alt+G", 43},
    {"About         Alt+A", 49}, {"Exit          Esc", 44},
};
// The middle entry is the separator, which the highlight steps over; it still takes up number 2,
// so Paste is item 3.
constexpr MenuItem edit_items[] = {{"Cut", 1}, {"", 0}, {"Paste", 2}};
constexpr MenuItem secret_items[] = {{"Hidden thing", 77}};

// The title covers columns x1 to x2 of row 1, and 0x0E is the colour of the focused title and of
// the highlight bar. The menu stores a pointer to the items, so the array has to live as long as
// the menu does.
Menu make_menu(std::int16_t x1, std::int16_t x2, std::uint16_t color, const char* title, const MenuItem* items,
               std::int16_t count, std::int16_t id)
{
    Menu m;
    m.handler = menu_handler;
    m.rect = Rect{x1, 1, x2, 1, color, 0x0E};
    m.id = id;
    m.title = title;
    m.items = items;
    m.item_count = count;
    return m;
}

// Ids the window was sent, in order. Comparing the whole list also catches a command that was sent
// twice or came from a wrong item.
std::vector<std::int16_t> commands()
{
    std::vector<std::int16_t> out;
    for (const auto& r : received)
        if (r.index == 1 && r.message == MSG_COMMAND)
            out.push_back(r.p1);
    return out;
}

class Menus : public testing::Test {
protected:
    Menu file = make_menu(0, 5, 0x30, "File", file_items, 5, 40);
    Menu edit = make_menu(6, 16, 0x30, "Edit", edit_items, 3, 15);
    Menu secret = make_menu(17, 25, 0x33, "Secret", secret_items, 1, 60);
    Menu help = make_menu(65, 79, 0x30, "Help", edit_items, 3, 20);

    void SetUp() override
    {
        test::set_main_controls({&file, &edit, &secret, &help});
        test::start_headless();
        received.clear();
    }
    void run() { test::run_until_done(&main_window.result); }
};

// The longest item has 19 characters; a space and a frame cell on both sides make the width 23.
// The frame takes rows 2 and 8, and the five items take rows 3 to 7, so a release on row 4 chooses
// item 2 with id 41.
TEST_F(Menus, FilePullDownGeometryAndMouseRelease)
{
    test::press(2, 1);
    run();
    EXPECT_EQ(file.popup_width, 23);
    EXPECT_EQ(text_at(0, 2, 23), "\xDA" + std::string(21, '\xC4') + "\xBF");
    EXPECT_EQ(text_at(0, 4, 23), "\xB3 Record files  Alt+R \xB3");
    EXPECT_EQ(text_at(0, 8, 23), "\xC0" + std::string(21, '\xC4') + "\xD9");
    EXPECT_EQ(test::owner_at(22, 8), 2);
    EXPECT_EQ(test::attr_at(23, 5), COLOR_SHADOW);
    test::release(5, 4);
    run();
    EXPECT_EQ(commands(), std::vector<std::int16_t>{41});
}

// Columns 0 and 22 are the left and right frame. Row 4 does hold an item, but a release on its
// frame cell just closes the menu.
TEST_F(Menus, ReleaseOnTheFrameChoosesNothing)
{
    for (int col : {0, 22}) {
        received.clear();
        test::press(2, 1);
        test::type(test::sgr_move(col, 4, true));
        test::release(col, 4);
        run();
        EXPECT_TRUE(commands().empty()) << "column " << col;
        EXPECT_EQ(file.is_open, 0);
    }
}

// Opened by a click, the menu has no highlighted item, so Enter has nothing to choose and closes
// it without a command.
TEST_F(Menus, ReleaseOnTheTitleKeepsItOpenAndEnterThenOnlyCloses)
{
    test::click(2, 1);
    run();
    EXPECT_EQ(file.is_open, 1);
    EXPECT_EQ(file.highlighted, 0);
    test::type("\r");
    run();
    EXPECT_EQ(file.is_open, 0);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(text_at(0, 4, 23), std::string(23, ' ')) << "the full redraw took the pull-down away";
}

// An item's number is its row minus 2: the drag passes item 1 on row 3 and item 3 on row 5, and
// ends on item 4, id 49, on row 6.
TEST_F(Menus, PressDragReleaseChoosesTheItemUnderThePointer)
{
    test::press(2, 1);
    test::type(test::sgr_move(4, 3, true));
    test::type(test::sgr_move(4, 5, true));
    run();
    EXPECT_EQ(file.highlighted, 3);
    EXPECT_EQ(test::attr_at(1, 5), 0x0E) << "the bar follows the pointer";
    EXPECT_EQ(test::attr_at(1, 3), 0x30);
    EXPECT_EQ(test::attr_at(0, 5), 0x30) << "the bar leaves the frame alone";
    test::type(test::sgr_move(40, 15, true)); // off the items: the highlight stays
    run();
    EXPECT_EQ(file.highlighted, 3);
    test::type(test::sgr_move(4, 6, true) + test::sgr_release(4, 6));
    run();
    EXPECT_EQ(commands(), std::vector<std::int16_t>{49});
}

// Unlike a click, Enter opens the menu with item 1 already highlighted, so a second Enter sends id
// 40.
TEST_F(Menus, EnterOpensOnTheFirstItemAndEnterAgainChoosesIt)
{
    test::type("\r");
    run();
    EXPECT_EQ(file.highlighted, 1);
    test::type("\r");
    run();
    EXPECT_EQ(commands(), std::vector<std::int16_t>{40});
}

TEST_F(Menus, NoWrapAtEitherEnd)
{
    test::type("\x1b[B\x1b[A"); // Down opens on item 1; Up on item 1 does nothing
    run();
    EXPECT_EQ(file.highlighted, 1);
    // Six steps down from item 1 are more than the five items allow; the highlight stops at 5 and
    // the menu stays open.
    test::type("\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B");
    run();
    EXPECT_EQ(file.highlighted, 5);
    EXPECT_EQ(file.is_open, 1);
}

// The first Down opens the menu on item 1 and the second jumps from 1 to 3; Up jumps back the same
// way.
TEST_F(Menus, SeparatorIsSkipped)
{
    set_focus(3, 0);
    test::type("\x1b[B\x1b[B");
    run();
    EXPECT_EQ(edit.highlighted, 3);
    test::type("\x1b[A");
    run();
    EXPECT_EQ(edit.highlighted, 1);
}

// Right closes the open menu before the focus moves, and the next menu gets just the focus colour
// on its title, not an open pull-down.
TEST_F(Menus, RightFromAnOpenMenuMovesToTheNextTitleClosed)
{
    test::type("\r\x1b[C");
    run();
    EXPECT_EQ(file.is_open, 0);
    EXPECT_EQ(focus_index, 3);
    EXPECT_EQ(edit.is_open, 0);
    EXPECT_EQ(test::attr_at(10, 1), 0x0E);
    EXPECT_EQ(test::attr_at(2, 1), 0x30);
}

TEST_F(Menus, KeyboardNeverFocusesAHiddenMenu)
{
    set_focus(3, 0);
    test::type("\x1b[C");
    run();
    EXPECT_EQ(focus_index, 5) << "past the hidden menu";
    test::type("\x1b[D");
    run();
    EXPECT_EQ(focus_index, 3);
    EXPECT_EQ(text_at(17, 1, 9), std::string(9, ' ')) << "a hidden menu draws nothing";
}

// Hiding keeps the keyboard out but not the mouse: a press on its cells focuses and opens the menu
// like any other. The frame is at column 17 and a space at 18, so the item text starts at 19.
TEST_F(Menus, MousePressOpensAHiddenMenu)
{
    test::press(20, 1);
    run();
    EXPECT_EQ(focus_index, 4);
    EXPECT_EQ(test::attr_at(20, 1), 0x0E);
    EXPECT_EQ(secret.is_open, 1);
    EXPECT_EQ(text_at(19, 3, 12), "Hidden thing");
    test::release(21, 3);
    run();
    EXPECT_EQ(commands(), std::vector<std::int16_t>{77});
}

TEST_F(Menus, EscClosesAnOpenMenuAndOtherwiseGoesToTheWindow)
{
    test::type("\r\x1b");
    run();
    EXPECT_EQ(file.is_open, 0);
    // The log is emptied here so that the Esc found below can just be the second one, typed while
    // the menu was closed.
    received.clear();
    test::type("\x1b");
    run();
    ASSERT_FALSE(received.empty());
    bool esc_reached_window = false;
    for (const auto& r : received)
        if (r.index == 1 && r.message == MSG_KEY && r.p1 == 27)
            esc_reached_window = true;
    EXPECT_TRUE(esc_reached_window);
}

} // namespace
