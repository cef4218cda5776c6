// The message box: geometry, the answers of every button set by key, and the voice box.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/voice_driver.h"
#include "controls/message_box.h"
#include "pc/console/console.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/application.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

using test::text_at;

namespace {

// The sole main control that start() registers beneath the box. Its rectangle is all zeros, and it
// lives at namespace scope because start() hands over its address, which so stays valid in every
// test.
Control keeper = [] {
    Control c;
    c.handler = test::recording_handler;
    c.rect = Rect{0, 0, 0, 0, 0x07, 0x70};
    return c;
}();

// Each test calls this before it queues input or sets a hook. Width is fixed at 80 columns, so the
// column numbers in the tests depend on it; only the height varies.
void start(int rows = 25)
{
    test::set_main_controls({&keeper});
    test::start_headless(80, rows);
}

TEST(MessageBox, GeometryOfTheNotYetImplementedBox)
{
    start();
    struct Seen {
        std::string title_row, line_row, button_row;
        int frame_left = 0, shadow = 0;
    } seen;
    // message_box does not return until it is answered, so the screen has to be read from this
    // callback, which runs once the loop has no input left and the box is drawn. The Enter typed
    // at the end is what lets run() finish.
    pc::console::on_starved([&] {
        seen.title_row = text_at(26, 9, 29);
        seen.line_row = text_at(26, 11, 29);
        seen.button_row = text_at(26, 13, 29);
        // The bottom left corner is on row 16 with the top on row 9, so the frame covers eight
        // rows. The shadow is sampled on that same row, two columns right of the frame's last
        // column, 54.
        seen.frame_left = test::char_at(26, 16);
        seen.shadow = test::attr_at(56, 16);
        test::type("\r");
    });
    std::int32_t answer = 0;
    ASSERT_TRUE(test::run([&] { answer = message_box(0, "Not yet implemented", "Error", BUTTONS_OK); }));
    EXPECT_EQ(answer, ANSWER_OK) << "Enter goes to the focused OK button";
    // Columns 26 to 54: the title label spans 37 to 43, the line 30 to 50, OK 36 to 44.
    const std::string line(10, '\xC4');
    EXPECT_EQ(seen.title_row, "\xDA" + line + " Error " + line + "\xBF");
    EXPECT_EQ(seen.line_row, "\xB3   " + std::string(" Not yet implemented ") + "   \xB3");
    EXPECT_EQ(seen.button_row, "\xB3" + std::string(9, ' ') + "   OK    " + std::string(9, ' ') + "\xB3");
    EXPECT_EQ(seen.frame_left, 0xC0);
    EXPECT_EQ(seen.shadow, COLOR_SHADOW);
}

// One row of the key table: a button set, the keys fed to it and the expected answer.
struct KeyCase {
    std::int16_t set;
    const char* keys;
    std::int32_t answer; // 0: the box stays open
    friend void PrintTo(const KeyCase& c, std::ostream* os)
    {
        *os << "set " << c.set << ", keys";
        // Keys print as decimal codes because Esc, Tab and Enter are unreadable as characters:
        // "\t\r" shows as 9 13. The loop stops at the terminating zero.
        for (const char* k = c.keys; *k; ++k)
            *os << ' ' << static_cast<int>(*k);
    }
};

class MessageBoxKeys : public testing::TestWithParam<KeyCase> {};

// The keys are queued before the box opens. An expected answer of 0 means run() must report that
// the call did not end; otherwise the answer is compared only after run() has succeeded.
TEST_P(MessageBoxKeys, Answer)
{
    const KeyCase c = GetParam();
    start();
    test::type(c.keys);
    std::int32_t answer = 0;
    const bool ended = test::run([&] { answer = message_box(0, "Question", "Title", c.set); });
    if (c.answer == 0) {
        EXPECT_FALSE(ended) << "set " << c.set << " keys " << c.keys;
    } else {
        ASSERT_TRUE(ended) << "set " << c.set << " keys " << c.keys;
        EXPECT_EQ(answer, c.answer) << "set " << c.set << " keys " << c.keys;
    }
}

// Letters match in either case, and one that belongs to no button leaves the box open. Esc gives
// ANSWER_CANCEL even in sets without a Cancel button. Focus starts on the first button and Tab
// wraps: with Yes and No, "\t\r" answers No, while "\t\t " is back on Yes and Space presses it. In
// the stop, pause and continue set only Stop closes the box, and it answers ANSWER_CANCEL.
INSTANTIATE_TEST_SUITE_P(
    EveryButtonSet, MessageBoxKeys,
    testing::Values(KeyCase{BUTTONS_OK, "\x1b", ANSWER_CANCEL}, KeyCase{BUTTONS_OK, "o", ANSWER_OK},
                    KeyCase{BUTTONS_OK, "y", 0}, KeyCase{BUTTONS_OK, "\r", ANSWER_OK},
                    KeyCase{BUTTONS_OK_CANCEL, "O", ANSWER_OK}, KeyCase{BUTTONS_OK_CANCEL, "c", ANSWER_CANCEL},
                    KeyCase{BUTTONS_ABORT_RETRY_IGNORE, "a", ANSWER_ABORT},
                    KeyCase{BUTTONS_ABORT_RETRY_IGNORE, "R", ANSWER_RETRY},
                    KeyCase{BUTTONS_ABORT_RETRY_IGNORE, "i", ANSWER_IGNORE},
                    KeyCase{BUTTONS_ABORT_RETRY_IGNORE, "c", 0},
                    KeyCase{BUTTONS_YES_NO_CANCEL, "y", ANSWER_YES}, KeyCase{BUTTONS_YES_NO_CANCEL, "N", ANSWER_NO},
                    KeyCase{BUTTONS_YES_NO_CANCEL, "c", ANSWER_CANCEL},
                    KeyCase{BUTTONS_YES_NO, "Y", ANSWER_YES}, KeyCase{BUTTONS_YES_NO, "n", ANSWER_NO},
                    KeyCase{BUTTONS_YES_NO, "\x1b", ANSWER_CANCEL}, KeyCase{BUTTONS_YES_NO, "\t\r", ANSWER_NO},
                    KeyCase{BUTTONS_YES_NO, "\t\t ", ANSWER_YES}, KeyCase{BUTTONS_YES_NO, "c", 0},
                    KeyCase{BUTTONS_RETRY_CANCEL, "r", ANSWER_RETRY},
                    KeyCase{BUTTONS_RETRY_CANCEL, "C", ANSWER_CANCEL},
                    KeyCase{BUTTONS_CANCEL, "c", 0}, KeyCase{BUTTONS_CANCEL, "\r", ANSWER_CANCEL},
                    KeyCase{BUTTONS_STOP_PAUSE_CONTINUE, "p", 0}, KeyCase{BUTTONS_STOP_PAUSE_CONTINUE, "C", 0},
                    KeyCase{BUTTONS_STOP_PAUSE_CONTINUE, "s", ANSWER_CANCEL},
                    KeyCase{BUTTONS_STOP_PAUSE_CONTINUE, "\r", ANSWER_CANCEL},
                    KeyCase{BUTTONS_STOP_PAUSE_CONTINUE, "\t\t\r", 0},
                    KeyCase{BUTTONS_STOP_PAUSE_CONTINUE, "y", 0}));

TEST(MessageBox, MouseClickOnAButtonAnswers)
{
    start();
    // "Exit to DOS?" (12 characters): W = 29, box columns 25 to 54, buttons on row 13:
    // Yes 30 to 38, No 42 to 50.
    test::click(44, 13);
    std::int32_t answer = 0;
    ASSERT_TRUE(test::run([&] { answer = message_box(0, "Exit to DOS?", "Exit!", BUTTONS_YES_NO); }));
    EXPECT_EQ(answer, ANSWER_NO);
}

// The text is a single letter, so the button row decides the width, and the null title must be
// replaced by the default one.
TEST(MessageBox, NoTitleShowsErrorAndWidthsHaveTheirMinimum)
{
    start();
    struct Seen {
        std::string top;
        int left = 0, right = 0;
    } seen;
    pc::console::on_starved([&] {
        seen.top = test::row_text(9);
        // The corners are searched for across the row, so the width is measured without assuming
        // where the box starts. If neither is found both stay 0, the width comes out as 1 and the
        // check fails.
        for (int col = 0; col < 80; ++col)
            if (test::char_at(col, 9) == 0xDA)
                seen.left = col;
            else if (test::char_at(col, 9) == 0xBF)
                seen.right = col;
        test::type("\x1b");
    });
    ASSERT_TRUE(test::run([&] { message_box(0, "x", nullptr, BUTTONS_YES_NO_CANCEL); }));
    EXPECT_NE(seen.top.find(" Error! "), std::string::npos);
    EXPECT_EQ(seen.right - seen.left + 1, 40) << "three buttons: W = 30 + 9, the box W + 1 wide";
}

TEST(MessageBox, CentredOnATallScreen)
{
    start(50);
    // Doubles as the loop's stop condition and as a value no real row can equal, so a missing
    // corner fails the check.
    int top = -1;
    pc::console::on_starved([&] {
        for (int row = 0; row < 50 && top < 0; ++row)
            if (test::char_at(26, row) == 0xDA)
                top = row;
        test::type("\x1b");
    });
    ASSERT_TRUE(test::run([&] { message_box(0, "Not yet implemented", "Error", BUTTONS_OK); }));
    // 43 / 2 rounds down to 21; the same formula on 25 rows gives the 9 used by the other tests.
    EXPECT_EQ(top, (50 - 7) / 2);
}

TEST(MessageBox, VoiceBoxClosesByItselfWhenTheVoiceEnds)
{
    start();
    voice_status = 0;
    // The loop calls this hook while idle; on finding the status at 0 it closes the box with the
    // same answer as the Stop button.
    idle_hook = watch_voice_done;
    std::int32_t answer = 0;
    // No key is fed: only the end of the voice can close the box.
    ASSERT_TRUE(test::run([&] { answer = message_box(0, "Playing voice file", "Attention!", BUTTONS_STOP_PAUSE_CONTINUE); }));
    // The hook is a global that outlives the test, and while it is set the loop never starves, so
    // on_starved callbacks in later tests would not run.
    idle_hook = nullptr;
    EXPECT_EQ(answer, ANSWER_CANCEL);
}

TEST(MessageBox, VoiceBoxStaysWhileTheVoiceRuns)
{
    start();
    // A nonzero status makes the hook leave the box open, and the "p" typed below does not close
    // it either.
    voice_status = 1;
    idle_hook = watch_voice_done;
    int passes = 0;
    pc::console::on_starved([&] { ++passes; });
    test::type("p");
    // With the idle hook set the loop never starves; end the voice from outside after a while.
    std::int32_t answer = 0;
    // A second thread is needed because run() occupies this one until the box closes.
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        voice_status = 0;
    });
    ASSERT_TRUE(test::run([&] { answer = message_box(0, "Playing voice file", "Attention!", BUTTONS_STOP_PAUSE_CONTINUE); }));
    // A std::thread must be joined before it is destroyed, or the program terminates.
    stopper.join();
    idle_hook = nullptr;
    EXPECT_EQ(answer, ANSWER_CANCEL);
}

} // namespace
