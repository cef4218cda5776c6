// Focus, default processing, the dialog stack and the event loop's turning of input into
// messages, driven through the headless console with terminal input.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "pc/console/console.h"

#include "controls/buttons.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/application.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

using test::received;
using test::Received;

namespace {

// Messages of one kind that reached an entry, in order.
std::vector<Received> of(std::int16_t message)
{
    std::vector<Received> out;
    std::copy_if(received.begin(), received.end(), std::back_inserter(out),
                 [message](const Received& r) { return r.message == message; });
    return out;
}

// Entries that gained the focus, in order. The window (entry 1) is left out because it passes the
// focus on to a control, so the result lists just the stops a user would see.
std::vector<std::int16_t> focus_ins()
{
    std::vector<std::int16_t> out;
    for (const auto& r : of(MSG_FOCUS_IN))
        if (r.index != 1)
            out.push_back(r.index);
    return out;
}

// Builds a control whose handler logs what it is sent. Focus moves and commands still work through
// it, so a test can check both the log and the effect. The colours are 0x17 without the focus and
// 0x71 with it.
Control recorder(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t id)
{
    Control c;
    c.handler = test::recording_handler;
    c.rect = Rect{x1, y1, x2, y2, 0x17, 0x71};
    c.id = id;
    return c;
}

// The main table becomes window 1, first 2, caption 3, last 4, and the tests below use these
// indexes directly. The caption runs the real label handler, so it never shows up in the log.
class Dispatch : public testing::Test {
protected:
    Control first = recorder(2, 2, 11, 2, 31);
    Label caption;
    Control last = recorder(2, 6, 11, 8, 32);

    void SetUp() override
    {
        caption.handler = label_handler;
        caption.rect = Rect{2, 4, 11, 4, 0x17, 0x17};
        caption.text = "caption";
        test::set_main_controls({&first, &caption, &last});
        test::start_headless();
        received.clear();
    }
};

TEST_F(Dispatch, TabWrapsThroughTheDialogAndSkipsLabels)
{
    EXPECT_EQ(focus_index, 2);
    test::type("\t");
    test::run_until_done(&main_window.result);
    EXPECT_EQ(focus_index, 4) << "the label passed the focus on";
    test::type("\t");
    test::run_until_done(&main_window.result);
    EXPECT_EQ(focus_index, 2) << "past the last control the dialog hands it to the first";
    EXPECT_EQ(focus_ins(), (std::vector<std::int16_t>{4, 2})) << "the label (3) is not a recording control";
}

// Back-tab from entry 2 steps onto the window, which hands the focus on in the same direction and
// so to the last entry. The direction stays stored as -1 for later steps.
TEST_F(Dispatch, ShiftTabOnTheFirstControlReachesTheLast)
{
    test::type("\x1b[Z");
    test::run_until_done(&main_window.result);
    EXPECT_EQ(focus_index, 4);
    EXPECT_EQ(focus_direction, -1);
}

// Naming the entry that already has the focus is silent. Zero is resolved to the last entry, and
// then 4 gets a focus-out and a focus-in although it had the focus before; the call returns the
// index it arrived at.
TEST_F(Dispatch, SetFocusToTheSameIndexSendsNothingAndZeroMeansTheLast)
{
    set_focus(2, 0);
    EXPECT_TRUE(received.empty());
    set_focus(4, 0);
    received.clear();
    EXPECT_EQ(set_focus(0, 0), 4);
    const std::vector<Received> expected = {{4, MSG_FOCUS_OUT, 0, 0}, {4, MSG_FOCUS_IN, 0, 0}};
    EXPECT_EQ(received, expected);
}

// A table with empty slots (between controls and past the last one, as a count one too high
// leaves): the focus passes over them whichever way it moves, and keys keep arriving.
TEST_F(Dispatch, EmptySlotsNeverTakeTheFocus)
{
    // Entries 3 and 5 are empty here. The screen is started again because SetUp started it with
    // the other table.
    test::set_main_controls({&first, nullptr, &last, nullptr});
    test::start_headless();
    ASSERT_EQ(focus_index, 2);
    // The loop runs after each key so that every stop is recorded: Tab gives 4, 2, 4, then
    // back-tab gives 2, 4, 2. The second back-tab goes from 2 through the window and the empty
    // entry 5 to 4.
    std::vector<std::int16_t> stops;
    for (const char* key : {"\t", "\t", "\t", "\x1b[Z", "\x1b[Z", "\x1b[Z"}) {
        test::type(key);
        test::run_until_done(&main_window.result);
        stops.push_back(focus_index);
    }
    EXPECT_EQ(stops, (std::vector<std::int16_t>{4, 2, 4, 2, 4, 2}));
    set_focus(3, 0); // backwards, the way the focus last moved
    EXPECT_EQ(focus_index, 2);
    set_focus(4, 0);
    set_focus(0, 0); // the last entry is empty: backwards from there
    EXPECT_EQ(focus_index, 4);
    received.clear();
    test::type("z");
    test::run_until_done(&main_window.result);
    // The focused control logs the key first; the copy passed on to its target comes later in the
    // log, hence front().
    EXPECT_EQ(of(MSG_KEY).front(), (Received{4, MSG_KEY, 'z', 0}));
}

// Enter is turned into a command carrying the control's id, 31, while z is passed on unchanged.
// Both go to the entry named in the window's targets table, here 1, and must arrive in the order
// typed.
TEST_F(Dispatch, EnterSendsTheIdToTheTargetAndOtherKeysFollow)
{
    test::type("\rz");
    test::run_until_done(&main_window.result);
    const std::vector<Received> main_messages = [] {
        std::vector<Received> out;
        for (const auto& r : received)
            if (r.index == 1 && (r.message == MSG_COMMAND || r.message == MSG_KEY))
                out.push_back(r);
        return out;
    }();
    const std::vector<Received> expected = {{1, MSG_COMMAND, 31, 0}, {1, MSG_KEY, 'z', 0}};
    EXPECT_EQ(main_messages, expected);
}

TEST_F(Dispatch, KeyToAControlWithoutTargetIsDropped)
{
    // Target 0 means that nobody receives what the control passes on. The entry is set back at the
    // end because main_window is shared by the tests.
    main_window.targets[2] = 0;
    test::type("\r");
    test::run_until_done(&main_window.result);
    EXPECT_TRUE(of(MSG_COMMAND).empty());
    main_window.targets[2] = 1;
}

TEST_F(Dispatch, PressOnALabelPassesTheFocusOnInTheRememberedDirection)
{
    test::click(3, 4);
    test::run_until_done(&main_window.result);
    EXPECT_EQ(focus_index, 4);
    test::type("\x1b[Z"); // now backwards
    test::run_until_done(&main_window.result);
    // Back-tab from 4 lands on the label at 3, which passes the focus on backwards to 2.
    EXPECT_EQ(focus_index, 3 - 1);
    // A second argument of 0 leaves the remembered direction alone, so it is still backwards when
    // the label is pressed next.
    set_focus(4, 0);
    test::click(4, 4); // another cell: the same one again would be a double click
    test::run_until_done(&main_window.result);
    EXPECT_EQ(focus_index, 2) << "passed on backwards, the way the focus last moved";
}

// Back-tab first leaves the direction at backwards with the focus on 4. A window that followed it
// after the press would end on 4 again, so reaching 2 shows that a press always starts it forward.
TEST_F(Dispatch, PressOnAWindowFocusesItsFirstControl)
{
    test::type("\x1b[Z");
    test::click(40, 20); // the main window's own body
    test::run_until_done(&main_window.result);
    EXPECT_EQ(focus_index, 2) << "the window passes a focus that came from a press forward";
}

// Cells right of column 59 belong to owner 0, and focus index 0 stands for the last entry. The
// screen is started again so that the narrower window is the one drawn, and x2 is restored before
// the checks because later tests use the same window.
TEST_F(Dispatch, PressOnTheDesktopFocusesTheLastEntry)
{
    main_window.rect.x2 = 59; // leave the desktop visible right of the window
    test::start_headless();
    test::click(70, 20);
    test::run_until_done(&main_window.result);
    main_window.rect.x2 = 79;
    EXPECT_EQ(test::owner_at(70, 20), 0);
    EXPECT_EQ(focus_index, 4);
}

// A double click uses up its pair: of four presses on one cell, the second and fourth are doubles
// and the third is a plain press. Moves, keys and releases in between do not forget the earlier
// press; another press elsewhere would.
TEST_F(Dispatch, DoubleClickPairsPressesOnTheSameCellWhateverHappensBetween)
{
    // Press and release in separate bursts, then a move, a key and a release between presses.
    test::press(5, 7);
    test::release(5, 7);
    test::type(test::sgr_move(30, 20, false));
    test::type("k");
    test::type(test::sgr_move(5, 7, false));
    test::press(5, 7);
    test::release(5, 7);
    test::click(5, 7); // third: an ordinary press
    test::click(5, 7); // fourth: a double click again
    test::run_until_done(&main_window.result);
    std::vector<std::int16_t> seen;
    for (const auto& r : received)
        if (r.index == 4 && (r.message == MSG_MOUSE_DOWN || r.message == MSG_MOUSE_UP || r.message == MSG_DOUBLE_CLICK))
            seen.push_back(r.message);
    const std::vector<std::int16_t> expected = {MSG_MOUSE_DOWN, MSG_MOUSE_UP,     MSG_DOUBLE_CLICK, MSG_MOUSE_UP,
                                                MSG_MOUSE_DOWN, MSG_MOUSE_UP,     MSG_DOUBLE_CLICK, MSG_MOUSE_UP};
    EXPECT_EQ(seen, expected);
    const auto doubles = of(MSG_DOUBLE_CLICK);
    ASSERT_FALSE(doubles.empty());
    EXPECT_EQ(doubles[0].p1, 4);
    // The press at (5, 7) minus the control's corner (2, 6) gives column 3, row 1.
    EXPECT_EQ(doubles[0].p2, make_p2(3, 1)) << "relative to the control's corner";
}

// A remembered press position that started out as zeros would match this cell and turn the very
// first press into a double click.
TEST_F(Dispatch, FirstPressOnTheTopLeftCellIsNotADoubleClick)
{
    test::click(0, 0);
    test::run_until_done(&main_window.result);
    EXPECT_TRUE(of(MSG_DOUBLE_CLICK).empty());
    EXPECT_EQ(of(MSG_MOUSE_DOWN).size(), 1u);
}

// Just the press directly before counts: the third is on the cell of the first, but the one on
// column 6 came between them.
TEST_F(Dispatch, PressOnAnotherCellBreaksThePair)
{
    test::click(5, 7);
    test::click(6, 7);
    test::click(5, 7);
    test::run_until_done(&main_window.result);
    EXPECT_TRUE(of(MSG_DOUBLE_CLICK).empty());
    EXPECT_EQ(of(MSG_MOUSE_DOWN).size(), 3u);
}

// The pointer is over the window's body, yet the moves go to the focused control. Entry 1 is
// filtered out because the key is also passed on to it and would be counted twice.
TEST_F(Dispatch, MovesWithinACellAreSilentAndEachNewCellIsOneMessage)
{
    test::type(test::sgr_move(20, 10, false));
    test::type(test::sgr_move(20, 10, false));
    test::type("x");
    test::type(test::sgr_move(21, 10, false));
    test::run_until_done(&main_window.result);
    std::vector<std::int16_t> seen;
    for (const auto& r : received)
        if (r.message == MSG_MOUSE_MOVE || r.message == MSG_KEY)
            if (r.index != 1)
                seen.push_back(r.message);
    EXPECT_EQ(seen, (std::vector<std::int16_t>{MSG_MOUSE_MOVE, MSG_KEY, MSG_MOUSE_MOVE}));
}

// Keys without a character come as negative numbers, F1 as -59 and Up as -72, so they cannot be
// mistaken for typed characters. The final Esc is logged under another entry.
TEST_F(Dispatch, ExtendedKeysArriveNegative)
{
    test::type("\x1bOP\x1b[A\x1b");
    test::run_until_done(&main_window.result);
    std::vector<std::int16_t> keys;
    for (const auto& r : of(MSG_KEY))
        if (r.index == 2)
            keys.push_back(r.p1);
    // Up moves the focus away from entry 2 before Esc arrives.
    EXPECT_EQ(keys, (std::vector<std::int16_t>{-59, -72}));
}

// A modal dialog that ends itself on Esc.
std::int16_t modal_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    test::received.push_back({index, message, p1, p2});
    if (message == MSG_KEY && p1 == KEY_ESC)
        current_dialog->result = -1;
    // The dialog is no resting place for the focus. Step 0 means the remembered direction, so
    // after a backward move the last control is reached first.
    if (message == MSG_FOCUS_IN)
        focus_step(index, 0);
    // The cells are claimed before the box is drawn, since drawing on behalf of an entry skips
    // cells that belong to others.
    if (message == MSG_DRAW) {
        claim_rect(current_dialog->rect, static_cast<std::uint16_t>(index));
        draw_control_box(index, BOX_FRAME);
    }
    return 0;
}

TEST_F(Dispatch, ModalDialogOpensAtItsPlaceRestoresFocusAndCanRunTwice)
{
    Control a = recorder(1, 1, 5, 1, 51);
    Control b = recorder(1, 2, 5, 2, 52);
    Dialog d;
    d.handler = modal_handler;
    d.rect = Rect{30, 10, 40, 14, 0x70, 0x70};
    // Slot 0 stays empty and the dialog itself is entry 1, so count is 3, the highest index in
    // use. Both controls have target 1, which is how Esc gets from the focused control to
    // modal_handler.
    Control* table[] = {nullptr, &d, &a, &b};
    std::int16_t targets[] = {0, 0, 1, 1};
    d.controls = table;
    d.targets = targets;
    d.count = 3;

    set_focus(4, 0);
    test::type("\x1b[Z"); // the focus last moved backwards
    test::run_until_done(&main_window.result);
    ASSERT_EQ(focus_index, 2);
    // The second run shows that closing undid the shift of the controls. Left in place, it would
    // be added again and the first control would start at (61, 21) instead of (31, 11).
    for (int run = 0; run < 2; ++run) {
        received.clear();
        int owner_inside = -1;
        std::int16_t focused_inside = 0;
        // run_dialog does not return until the dialog has a result, so its inside is looked at
        // from this callback, which runs when the console has no input left. It notes the state
        // first and then types the Esc that ends the dialog.
        pc::console::on_starved([&] {
            owner_inside = test::owner_at(31, 11);
            focused_inside = focus_index;
            test::type("\x1b");
        });
        std::int32_t answer = 0;
        ASSERT_TRUE(test::run([&] { answer = run_dialog(&d); }));
        // The callback refers to variables of this loop pass and must be gone before they are.
        pc::console::on_starved(nullptr);
        EXPECT_EQ(answer, -1);
        EXPECT_EQ(owner_inside, 2) << "run " << run << ": the first control at the dialog's corner + (1, 1)";
        EXPECT_EQ(focused_inside, 3) << "a dialog opened after a backward move starts on its last control";
        EXPECT_EQ(a.rect.x1, 1) << "relative again after closing";
        EXPECT_EQ(current_dialog, &main_window);
        EXPECT_EQ(focus_index, 2);
        const auto ins = of(MSG_FOCUS_IN);
        ASSERT_FALSE(ins.empty());
        EXPECT_EQ(ins.back(), (Received{2, MSG_FOCUS_IN, 0, 0})) << "the control below gets its focus back";
    }
}

int hook_passes = 0;

// Called once per pass of the event loop. Passes 1 to 3 raise the flag; pass 4 sets the window's
// result instead, which ends the loop.
void raise_voice_done_three_times()
{
    if (++hook_passes > 3)
        main_window.result = 1;
    else
        voice_done_flag = 1;
}

// Each raised flag must become exactly one message to entry 1: three passes, three messages. The
// hook is taken out again because it is global and would otherwise run in later tests.
TEST_F(Dispatch, IdleHookFlagBecomesOneVoiceDoneForTheDialogPerPass)
{
    hook_passes = 0;
    idle_hook = raise_voice_done_three_times;
    EXPECT_TRUE(test::run_until_done(&main_window.result));
    idle_hook = nullptr;
    const auto done = of(MSG_VOICE_DONE);
    ASSERT_EQ(done.size(), 3u);
    EXPECT_EQ(done[0], (Received{1, MSG_VOICE_DONE, 20, 0}));
}

} // namespace
