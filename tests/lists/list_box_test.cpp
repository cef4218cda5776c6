// The list box and its scroll bar, driven with real keys and mouse presses through the headless
// console.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "controls/list_box.h"
#include "controls/scroll_bar.h"
#include "input.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/application.h"
#include "ui/dialog.h"

using test::text_at;

namespace {

// Drives two list boxes and their scroll bars and checks the items kept, the highlight, the
// scrolling and the commands sent to the main window. A test fills a list by messages, queues keys
// or mouse events, and lets input run the application until they are used up; the results are then
// read from the controls, the screen and the recorded messages. List and bar are tied by rounding
// down in both directions, so a thumb position and a first item do not always map back to each
// other.
constexpr std::int16_t queue_id = 13;
constexpr std::int16_t files_id = 7;

// The play dialog's queue (one column, 9 rows: 7 visible items, vertical bar) and file list
// (three columns of 14 cells, 5 rows: 15 visible items, horizontal bar) at the same places.
class ListBoxTest : public testing::Test {
protected:
    ListBox queue;
    ScrollBar queue_bar;
    ListBox files;
    ScrollBar files_bar;

    void SetUp() override
    {
        queue.handler = list_box_handler;
        queue.rect = Rect{2, 11, 45, 19, 0x30, 0x0E};
        queue.id = queue_id;
        queue_bar.handler = scroll_bar_handler;
        queue_bar.rect = Rect{46, 11, 46, 19, 0x30, 0x0E};
        queue_bar.id = 14;
        files.handler = list_box_handler;
        files.rect = Rect{2, 3, 46, 8, 0x30, 0x0E};
        files.id = files_id;
        files.columns = 3;
        files_bar.handler = scroll_bar_handler;
        files_bar.rect = Rect{2, 9, 46, 9, 0x30, 0x0E};
        files_bar.id = 8;
        // The main window is number 1 and its controls follow in this order: queue 2, its bar 3,
        // files 4, its bar 5. The focus_index checks rely on that.
        test::set_main_controls({&queue, &queue_bar, &files, &files_bar});
        test::start_headless();
        // Throws away the output written so far, so the first count in a test starts from nothing.
        sound::tones();
    }

    static void add(std::int16_t id, const std::vector<std::string>& texts)
    {
        for (const std::string& t : texts)
            send_to_id(id, MSG_LIST_ADD, 0, pointer_p2(t.c_str()));
        // Drawn once after the last item, so the checks of the screen see the finished list.
        send_to_id(id, MSG_DRAW, 0, 0);
    }

    // Builds names whose sorted order is also their number order. With more than 10, single digits
    // get a leading zero, since F10 would otherwise sort before F2; this holds up to n = 100.
    static std::vector<std::string> numbered(const std::string& stem, int n)
    {
        std::vector<std::string> v;
        for (int i = 0; i < n; ++i)
            v.push_back(stem + (i < 10 && n > 10 ? "0" : "") + std::to_string(i));
        return v;
    }

    static std::string selected_text(std::int16_t id)
    {
        // The starting text tells a call that wrote nothing apart from one that answered an empty
        // selection.
        char buffer[128] = "unchanged";
        get_control_text(id, buffer, sizeof buffer);
        return buffer;
    }

    // Mouse events queued earlier by click, press or release are handled here too, so an empty
    // string just runs what is waiting.
    static void input(const std::string& bytes)
    {
        test::type(bytes);
        test::run_until_done(&main_window.result);
    }

    // The row of the queue bar's thumb, from 0 at the first track cell; -1 when none is shown.
    static int queue_thumb()
    {
        for (int row = 12; row <= 18; ++row)
            if (test::char_at(46, row) == 0xDB)
                return row - 12;
        return -1;
    }

    static int commands(std::int16_t id, std::int16_t code)
    {
        // Counts since the test last cleared the record. The sender's id is in p1 and the
        // notification code in the high word of p2.
        int n = 0;
        for (const auto& r : test::received)
            if (r.index == 1 && r.message == MSG_COMMAND && r.p1 == id && high_word(r.p2) == code)
                ++n;
        return n;
    }

    // The first characters of each item row of the queue.
    static std::vector<std::string> queue_rows()
    {
        std::vector<std::string> rows;
        // Six cells from the first text column, so "ITEM4" reads back with one blank after it and
        // an empty row as six blanks.
        for (int row = 12; row <= 18; ++row)
            rows.push_back(text_at(4, row, 6));
        return rows;
    }
};

TEST_F(ListBoxTest, ItemsAreSortedByUnsignedBytesAndKeptOnce)
{
    add(queue_id, {"B", "A", "D", "A"});
    EXPECT_EQ(queue.items, (std::vector<std::string>{"A", "B", "D"}));
    EXPECT_EQ(item_count(queue), 3);
    EXPECT_EQ(queue_rows()[0], "A     ");
    EXPECT_EQ(queue_rows()[2], "D     ");

    // The bytes 0x82 and 0xC9 are negative where char is signed; compared that way, the last name
    // would sort before "..". ZOO is given twice to show that a repeat is dropped here as well.
    const std::vector<std::string> mixed = {"[-A-]", "ZOO", "\x82T\xC9", "9LIVES", "..", "abc", "ZOO"};
    const std::vector<std::string> order = {"..", "9LIVES", "ZOO", "[-A-]", "abc", "\x82T\xC9"};
    add(files_id, mixed);
    EXPECT_EQ(files.items, order);
    send_to_id(files_id, MSG_LIST_CLEAR, 0, 0);
    list_add_many(find_control(files_id), mixed);
    EXPECT_EQ(files.items, order) << "adding many at once gives what adding one by one gives";
    // Only AAA is new, so the size grows by one. It lands at index 2, after ".." and "9LIVES".
    list_add_many(find_control(files_id), {"AAA", "[-A-]"});
    EXPECT_EQ(files.items.size(), order.size() + 1);
    EXPECT_EQ(files.items[2], "AAA");
}

TEST_F(ListBoxTest, RemovingKeepsTheOrder)
{
    add(queue_id, {"C", "A", "B"});
    const char* first = "A";
    send_to_id(queue_id, MSG_LIST_REMOVE, 1, pointer_p2(first));
    EXPECT_EQ(queue.items, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(queue_rows()[0], "B     ") << "redrawn";
    const char* missing = "X";
    // Removing a text that is not listed leaves the items alone.
    send_to_id(queue_id, MSG_LIST_REMOVE, 1, pointer_p2(missing));
    EXPECT_EQ(queue.items, (std::vector<std::string>{"B", "C"}));
}

TEST_F(ListBoxTest, ItemsDoNotFollowTheCallersBuffer)
{
    // A play queue reuses its slots: a slot rewritten after its name was listed must not
    // change the list.
    char slot[16] = "TAKE1.VOC";
    send_to_id(queue_id, MSG_LIST_ADD, 0, pointer_p2(slot));
    std::snprintf(slot, sizeof slot, "%s", "TAKE9.VOC");
    send_to_id(queue_id, MSG_LIST_ADD, 0, pointer_p2(slot));
    EXPECT_EQ(queue.items, (std::vector<std::string>{"TAKE1.VOC", "TAKE9.VOC"}));
}

TEST_F(ListBoxTest, TenItemsInSevenRows)
{
    add(queue_id, numbered("ITEM", 10));
    input(keys::end);
    // The last first item is 10 - 7 + 1 = 4, one more than needed to show the end, which leaves
    // the seventh row blank.
    EXPECT_EQ(queue.top, 4);
    EXPECT_EQ(queue_rows(),
              (std::vector<std::string>{"ITEM4 ", "ITEM5 ", "ITEM6 ", "ITEM7 ", "ITEM8 ", "ITEM9 ", "      "}));
    EXPECT_EQ(selected_text(queue_id), "") << "End highlights the empty last slot: nothing";
    EXPECT_EQ(queue_thumb(), 6) << "7 clamped to the last track cell";
    // Down from the last slot goes round to the first one without scrolling, so the item there is
    // ITEM4.
    input(keys::down);
    EXPECT_EQ(selected_text(queue_id), "ITEM4");
    EXPECT_EQ(test::attr_at(3, 12), 0x0E) << "the highlight bar";

    // Back up one line at a time with the bar's arrow: the thumb follows floor(top * 7 / 4).
    std::vector<int> thumbs;
    for (int i = 0; i < 4; ++i) {
        test::click(46, 11);
        input("");
        thumbs.push_back(queue_thumb());
    }
    // For tops 3, 2, 1 and 0 the products 21, 14, 7 and 0 divided by 4 round down to 5, 3, 1 and
    // 0.
    EXPECT_EQ(thumbs, (std::vector<int>{5, 3, 1, 0}));
    EXPECT_EQ(queue.top, 0);

    input(keys::end);
    send_to_id(queue_id, MSG_LIST_CLEAR, 0, 0);
    EXPECT_EQ(queue_thumb(), 0) << "clearing puts the thumb back";
    EXPECT_EQ(queue.top, 0);
}

TEST_F(ListBoxTest, ThumbDragScrollsOnlyOnRelease)
{
    add(queue_id, numbered("ITEM", 10));
    test::press(46, 12); // the thumb, at position 0
    test::type(test::sgr_move(46, 23, true)); // past the forward arrow
    input("");
    EXPECT_EQ(queue_thumb(), 6) << "stopped at the last track cell";
    EXPECT_EQ(queue.top, 0) << "the list hears nothing until the release";
    test::release(46, 23);
    input("");
    EXPECT_EQ(queue.top, 3) << "floor(6 * 4 / 7)";
    // Were the bar set again from the new top, the thumb would jump to floor(3 * 7 / 4) = 5.
    EXPECT_EQ(queue_thumb(), 6) << "the list leaves the bar where it was let go";
}

TEST_F(ListBoxTest, ReleasingTheThumbInPlaceRoundsDown)
{
    add(queue_id, numbered("ITEM", 10));
    input(keys::end);
    test::click(46, 11); // the back arrow
    input("");
    ASSERT_EQ(queue.top, 3);
    ASSERT_EQ(queue_thumb(), 5) << "floor(3 * 7 / 4)";
    // The thumb at position 5 stands on row 12 + 5 = 17. Converting 3 to 5 and back gives 2, so a
    // press in place scrolls by one line.
    test::click(46, 17); // press and release the thumb without moving it
    input("");
    EXPECT_EQ(queue.top, 2) << "floor(5 * 4 / 7)";
    EXPECT_EQ(queue_rows()[0], "ITEM2 ");
}

TEST_F(ListBoxTest, PageKeysKeepTheHighlightedSlot)
{
    add(queue_id, numbered("ITEM", 10));
    // The first Down highlights slot 1 and the second slot 2, ITEM1. The page down would reach 7
    // but stops at top 4, where slot 2 holds ITEM5; the page up below stops at 0 and brings ITEM1
    // back.
    input(std::string(keys::down) + keys::down + keys::page_down);
    EXPECT_EQ(queue.top, 4);
    EXPECT_EQ(selected_text(queue_id), "ITEM5");
    input(keys::page_up);
    EXPECT_EQ(selected_text(queue_id), "ITEM1");
    input(keys::home);
    EXPECT_EQ(selected_text(queue_id), "ITEM0");
}

TEST_F(ListBoxTest, NothingMovesWhenEverythingFits)
{
    add(queue_id, numbered("ITEM", 5));
    // With 5 items in 7 rows the last first item would be 5 - 7 + 1 = -1, so neither key may
    // scroll.
    input(std::string(keys::end) + keys::page_down);
    EXPECT_EQ(queue.top, 0);
    test::click(46, 19); // the bar's forward arrow
    input("");
    EXPECT_EQ(queue.top, 0);
    EXPECT_EQ(queue_thumb(), 0);
    EXPECT_EQ(test::attr_at(46, 12), 0x0E) << "the bar keeps its focused look: the list did not redraw it";
}

TEST_F(ListBoxTest, LetterSearchStepsThroughAnInitialAndWraps)
{
    add(queue_id, {"ALPHA", "APPLE", "BETA"});
    std::vector<std::string> seen;
    // Case does not matter: the third letter, a capital, goes on from APPLE and wraps to ALPHA.
    for (const char* letter : {"a", "a", "A", "b"}) {
        input(letter);
        seen.push_back(selected_text(queue_id));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ALPHA", "APPLE", "ALPHA", "BETA"}));
    EXPECT_EQ(sound::tones(), 0);
    // A letter that starts no item leaves the highlight where it was and sounds one low tone.
    input("z");
    EXPECT_EQ(selected_text(queue_id), "BETA");
    EXPECT_EQ(sound::tones(), 1);
    EXPECT_NEAR(sound::last_pitch(), 110.0, 1.0);
}

TEST_F(ListBoxTest, BurstOfLettersNotListedBuzzesOnce)
{
    add(queue_id, {"ALPHA", "BETA"});
    // All 200 letters wait in the same run and share one tone. The single letter below comes in a
    // run of its own and sounds again, so the silence does not last.
    input(std::string(200, 'z'));
    EXPECT_EQ(sound::tones(), 1);
    input("z");
    EXPECT_EQ(sound::tones(), 1);
}

TEST_F(ListBoxTest, KeysThatAreNotLettersKeepTheirMeaning)
{
    add(queue_id, {"1ST", "ALPHA"});
    test::received.clear();
    // 1ST is listed, yet the digit starts no search: it goes to the main window as a plain key,
    // just as F1 does.
    input(std::string("1") + keys::f1);
    EXPECT_EQ(selected_text(queue_id), "");
    EXPECT_EQ(sound::tones(), 0);
    EXPECT_EQ(test::received.size(), 2u);
    EXPECT_EQ(test::received[0], (test::Received{1, MSG_KEY, '1', 0}));
    EXPECT_EQ(test::received[1], (test::Received{1, MSG_KEY, KEY_F1, 0}));
}

TEST_F(ListBoxTest, LetterSearchScrollsOnlyWhenThereIsSomewhereToScroll)
{
    // 14 items in 15 slots all fit: finding the last one highlights it where it stands.
    add(files_id, numbered("F", 13));
    add(files_id, {"Z"});
    input("\t"); // past the queue's bar to the file list
    ASSERT_EQ(focus_index, 4);
    input("z");
    EXPECT_EQ(files.top, 0);
    EXPECT_EQ(selected_text(files_id), "Z");
    // Slot 14 is row 4 of the third column: 4 + 2 * 14 = 32 across and 4 + 3 = 7 down.
    EXPECT_EQ(test::text_at(32, 7, 1), "Z") << "the 14th item stays in the third column";

    // 30 items: the letter of one far down brings it to the top.
    send_to_id(files_id, MSG_LIST_CLEAR, 0, 0);
    add(files_id, numbered("F", 29));
    add(files_id, {"Z"});
    input("z");
    EXPECT_EQ(files.top, 16) << "clamped to the last first item, 30 - 15 + 1";
    EXPECT_EQ(selected_text(files_id), "Z");
}

// A press on the file list and what it must highlight; PrintTo makes a failing case show its
// coordinates.
struct PressCase {
    int x, y;          // relative to the file list's corner
    const char* item;  // then highlighted; "" for none
    friend void PrintTo(const PressCase& c, std::ostream* os) { *os << c.x << "," << c.y; }
};

class SeveralColumnPress : public ListBoxTest, public testing::WithParamInterface<PressCase> {};

TEST_P(SeveralColumnPress, SlotIsRowsTimesColumnPlusRow)
{
    // Twenty items fill all 15 slots and leave five beyond, so a slot past the window would still
    // have an item, F17 for slot 18, if it were wrongly accepted.
    add(files_id, numbered("F", 20));
    const PressCase c = GetParam();
    test::click(2 + c.x, 3 + c.y);
    input("");
    EXPECT_EQ(selected_text(files_id), c.item) << "press at " << c.x << "," << c.y;
}

// Slots count from 1, and the columns start at cells 1, 15 and 29. A press at 15,2 gives 5 * 1 + 2
// = slot 7, F06; one at 16,0 gives 5 * 1 + 0 = slot 5, F04.
INSTANTIATE_TEST_SUITE_P(Presses, SeveralColumnPress,
                         testing::Values(PressCase{1, 1, "F00"}, PressCase{0, 2, "F01"}, // the left frame is column 0
                                         PressCase{15, 2, "F06"}, PressCase{29, 5, "F14"},
                                         PressCase{3, 0, ""},     // top frame over column 0: slot 0
                                         PressCase{16, 0, "F04"}, // over column 1: bottom of column 0
                                         PressCase{44, 3, ""}));  // the right frame: slot 18, past the window

TEST_F(ListBoxTest, OneColumnBottomFrameChangesNothing)
{
    add(queue_id, numbered("ITEM", 10));
    // Something is highlighted first, so a press that changes nothing can be told from one that
    // removes the highlight.
    test::click(10, 13);
    input("");
    EXPECT_EQ(selected_text(queue_id), "ITEM1");
    // Row 19 is the eighth below the top frame, one past the 7 visible items, so ITEM7 must not be
    // picked.
    test::click(10, 19);
    input("");
    EXPECT_EQ(selected_text(queue_id), "ITEM1");
}

TEST_F(ListBoxTest, EnterAndDoubleClickChoose)
{
    add(queue_id, {"ALPHA", "BETA"});
    test::received.clear();
    input("\r");
    EXPECT_EQ(commands(queue_id, LIST_CHOSEN), 1) << "Enter chooses even with nothing highlighted";
    EXPECT_EQ(selected_text(queue_id), "");

    test::received.clear();
    test::click(10, 13);
    // Both clicks are queued before the application runs, so they arrive together and count as a
    // double click.
    test::click(10, 13);
    input("");
    EXPECT_GE(commands(queue_id, LIST_SELECTED), 1);
    EXPECT_EQ(commands(queue_id, LIST_CHOSEN), 1);
    EXPECT_EQ(selected_text(queue_id), "") << "the double click removes the highlight";
    EXPECT_EQ(test::attr_at(3, 13), 0x30);
}

TEST_F(ListBoxTest, HighlightDoesNotSurviveLosingTheFocus)
{
    add(queue_id, {"ALPHA", "BETA"});
    input(keys::down);
    EXPECT_EQ(selected_text(queue_id), "ALPHA");
    input("\t");
    EXPECT_EQ(focus_index, 4) << "Tab passes over the scroll bar";
    EXPECT_EQ(selected_text(queue_id), "");
    input(keys::shift_tab);
    EXPECT_EQ(focus_index, 2);
}

TEST_F(ListBoxTest, LongTextsAreShortenedNotCut)
{
    const std::string path = "C:\\HOME\\ANN\\SOUNDS\\RECORDINGS\\2024\\SESSION\\TAKE1.VOC"; // 50 characters
    add(queue_id, {path});
    // This takes 40 cells. Keeping SOUNDS too would take 47 and, starting at column 4, run over
    // the bar at column 46.
    const std::string shown = "C:\\...\\RECORDINGS\\2024\\SESSION\\TAKE1.VOC";
    EXPECT_EQ(text_at(4, 12, static_cast<int>(shown.size()) + 2), shown + "  ");
    EXPECT_EQ(test::char_at(46, 12), 0xDB) << "the bar beside the list is untouched";
    input(keys::down);
    EXPECT_EQ(selected_text(queue_id), path) << "the list hands out the whole text";
}

} // namespace
