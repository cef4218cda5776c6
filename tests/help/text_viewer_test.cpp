// The text viewer, driven through the help window with real keys and mouse events on files of
// the test's own: on an 80 x 25 screen its text rows are rows 5 to 19, from column 4, and its
// scroll bar stands in column 76 (arrows on rows 4 and 20, track positions 0 to 14).
#include <algorithm>
#include <string>
#include <unistd.h>

#include "help_fixture.h"
#include "pc/console/console.h"
#include "pc/dos/files.h"
#include "controls/scroll_bar.h"
#include "ui/application.h"
#include "ui/screen.h"

using test::shown;
using test::type;
using test::viewer;

namespace {

constexpr int bar_col = 76;

using TextViewerTest = test::HelpTest;

// Each step runs when the window has read all its input, so what a step types or clicks takes
// effect after the step returns, and the next step checks the result.
TEST_F(TextViewerTest, EmptyFileShowsEofAndNothingScrolls)
{
    write("empty.txt", "");
    EXPECT_TRUE(show("empty.txt", {[] {
                                       EXPECT_EQ(shown(1), "<EOF>");
                                       for (int r = 2; r <= 15; ++r)
                                           EXPECT_EQ(shown(r), "") << "row " << r;
                                       // Four ways to scroll in one go: two keys, the forward
                                       // arrow on row 20 and the track on row 12. With nothing to
                                       // scroll, each must leave the top line at 0.
                                       type(test::page_down), type(test::end);
                                       test::click(bar_col, 20);
                                       test::click(bar_col, 12);
                                   },
                                   [] {
                                       EXPECT_EQ(viewer().top_line, 0);
                                       // 3 is the index of the scroll bar among the window's
                                       // controls, the same number focus_index shows when the bar
                                       // has the focus.
                                       EXPECT_EQ(get_scroll_pos(3), 0);
                                       EXPECT_EQ(shown(1), "<EOF>");
                                       type(test::esc);
                                   }}));
}

// A file that can't be opened still gives a working window: no lines, a handle of 0 and the end
// mark in the first row.
TEST_F(TextViewerTest, MissingFileShowsOnlyEof)
{
    EXPECT_TRUE(show("nothere.hlp", {[] {
                                         EXPECT_EQ(viewer().line_count, 0);
                                         EXPECT_EQ(viewer().file.handle, 0);
                                         EXPECT_EQ(shown(1), "<EOF>");
                                         EXPECT_EQ(shown(2), "");
                                         // This window is closed by a letter key where the other
                                         // tests use Esc; show answers true only if that closes
                                         // it.
                                         type("o");
                                     }}));
}

struct FitCase {
    int lines;
    // The end mark takes a row of its own, so the last top line is lines + 1 - 15. With 14 lines
    // that is 0; with 15 lines the 16 rows needed are one too many, and it is 1.
    std::int64_t top_after_page_down; // the last top line, or 0 when everything fits
    friend void PrintTo(const FitCase& c, std::ostream* os) { *os << c.lines << " lines"; }
};

class TextViewerFit : public test::HelpTest, public testing::WithParamInterface<FitCase> {};

TEST_P(TextViewerFit, EofFollowsTheLastLine)
{
    const FitCase c = GetParam();
    write("fit.txt", test::numbered_lines(c.lines));
    // A page is 14 lines, more than either file can scroll, so the first key already runs into the
    // limit and the second must not go past it.
    EXPECT_TRUE(show("fit.txt", {[] { type(test::page_down), type(test::page_down); },
                                 [c] {
                                     EXPECT_EQ(viewer().top_line, c.top_after_page_down);
                                     // Row r shows line top_line + r, so the last line stands in
                                     // row 14 in both cases (14 - 0 and 15 - 1) and the end mark
                                     // in row 15.
                                     const int last_row = static_cast<int>(c.lines - c.top_after_page_down);
                                     EXPECT_EQ(shown(last_row), "line " + std::to_string(c.lines));
                                     EXPECT_EQ(shown(last_row + 1), "<EOF>");
                                     type(test::esc);
                                 }}));
}

INSTANTIATE_TEST_SUITE_P(JustFitsAndOneMore, TextViewerFit, testing::Values(FitCase{14, 0}, FitCase{15, 1}),
                         [](const testing::TestParamInfo<FitCase>& info) {
                             return std::to_string(info.param.lines) + "_lines";
                         });

// A stretch without a line end is broken after 255 bytes, so 300 characters give lines of 255 and
// 45. The part of a line beyond column 74 is cut off, not wrapped into the next row.
TEST_F(TextViewerTest, LongLineCountsAsTwoAndIsCutAtTheRightEdge)
{
    std::string line;
    for (int k = 0; k < 300; ++k)
        line += static_cast<char>('A' + k % 26);
    write("long.txt", line + "\n");
    // The steps may hold references to locals of the test because show runs them all before it
    // returns.
    EXPECT_TRUE(show("long.txt", {[&line] {
                                      EXPECT_EQ(viewer().line_count, 2);
                                      EXPECT_EQ(shown(1), line.substr(0, 71)) << "cut to end in column 74";
                                      EXPECT_EQ(test::char_at(75, 5), ' ') << "column 75 stays blank";
                                      // The second line starts at character 255, a 'V' (255 % 26
                                      // is 21), and not at character 71 where the first row was
                                      // cut.
                                      EXPECT_EQ(shown(2), line.substr(255, 45));
                                      EXPECT_EQ(shown(3), "<EOF>");
                                      type(test::esc);
                                  }}));
}

TEST_F(TextViewerTest, TabsExpandAndLineEndsDoNotShow)
{
    // Tab stops lie every 4 columns: after "a" the tab fills columns 1 to 3, after "abcd" it
    // stands on a stop and fills four more. Any number of CRs before the LF belongs to the line
    // end, and the last line counts without one.
    write("ends.txt", std::string("a\tb\r\n") + "abcd\te\n" + "three CRs\r\r\r\n" + "lf only\n" + "last");
    EXPECT_TRUE(show("ends.txt", {[] {
                                      EXPECT_EQ(shown(1), "a   b");
                                      EXPECT_EQ(shown(2), "abcd    e");
                                      // shown strips only blanks at the end, so a CR left in the
                                      // row as a glyph would make this comparison fail.
                                      EXPECT_EQ(shown(3), "three CRs");
                                      EXPECT_EQ(shown(4), "lf only");
                                      EXPECT_EQ(shown(5), "last");
                                      EXPECT_EQ(shown(6), "<EOF>");
                                      type(test::esc);
                                  }}));
}

TEST_F(TextViewerTest, BinaryBytesShowAsGlyphsAndNeverReachTheTerminalAsControls)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    write("binary.bin", bytes);
    // Dropping what was sent so far leaves the check below with the output of this window alone.
    pc::console::take_output();
    EXPECT_TRUE(show("binary.bin", {[] {
                                        // Line 1 is bytes 0 to 10: NUL blank, tab to column 12, LF gone.
                                        EXPECT_EQ(test::text_at(4, 5, 13), " \x01\x02\x03\x04\x05\x06\x07\x08    ");
                                        // Line 2 starts at byte 11; CR (13) and Esc (27) are glyphs.
                                        for (int k = 0; k < 71; ++k)
                                            ASSERT_EQ(test::char_at(4 + k, 6), 11 + k) << "column " << 4 + k;
                                        const std::string sent = pc::console::take_output();
                                        for (const char c : sent) {
                                            // Through unsigned char the bytes from 0x80 up stay
                                            // above 0x20 in the test below; as a signed char they
                                            // would be negative and count as controls.
                                            const auto b = static_cast<unsigned char>(c);
                                            // Esc has to be let through, since the console's own
                                            // sequences start with it. The glyph for byte 27 is
                                            // checked on the screen instead, in the loop above.
                                            EXPECT_TRUE(b >= 0x20 ? b != 0x7F : (b == 0x1B || b == '\r' || b == '\n'))
                                                << "byte " << int(b) << " went to the terminal";
                                        }
                                        type(test::esc);
                                    }}));
}

struct ThumbCase {
    int lines;
    std::int64_t top; // last top line x 14 / 15
    friend void PrintTo(const ThumbCase& c, std::ostream* os) { *os << c.lines << " lines"; }
};

class TextViewerThumb : public test::HelpTest, public testing::WithParamInterface<ThumbCase> {};

TEST_P(TextViewerThumb, DraggedToTheLastTrackPositionStopsShortOfTheEnd)
{
    const ThumbCase c = GetParam();
    write("many.txt", test::numbered_lines(c.lines));
    EXPECT_TRUE(show("many.txt", {[] {
                                      test::press(bar_col, 5); // the thumb at position 0
                                      // Row 24 is the last row of the screen, well below the
                                      // track's end on row 19, so the drag also checks that the
                                      // thumb stops at position 14.
                                      type(test::sgr_move(bar_col, 24, true));
                                      test::release(bar_col, 24);
                                  },
                                  [c] {
                                      // The thumb stays where it was dropped. Worked out from the
                                      // top line it would stand at 15 * 80 / 86, which is 13.
                                      EXPECT_EQ(get_scroll_pos(3), 14);
                                      EXPECT_EQ(viewer().top_line, c.top);
                                      EXPECT_EQ(shown(1), "line " + std::to_string(c.top + 1));
                                      test::click(bar_col, 20); // the forward arrow goes on from there
                                  },
                                  [c] {
                                      EXPECT_EQ(viewer().top_line, c.top + 1);
                                      // Now the position does agree with the top line: 15 * 81 /
                                      // 86 is 14, and so is 15 * 93321 / 99986, by a narrow
                                      // margin.
                                      EXPECT_EQ(get_scroll_pos(3), 14);
                                      type(test::esc);
                                  }}));
}

// 100000 lines: the products far exceed 16 bits.
INSTANTIATE_TEST_SUITE_P(Lines, TextViewerThumb, testing::Values(ThumbCase{100, 80}, ThumbCase{100000, 93320}),
                         [](const testing::TestParamInfo<ThumbCase>& info) {
                             return std::to_string(info.param.lines) + "_lines";
                         });

// The two edges differ: Down on the last row scrolls and keeps the column, while Up on the first
// row scrolls and puts the cursor back in column 1.
TEST_F(TextViewerTest, DownOnTheLastRowAndUpOnTheFirst)
{
    write("cursor.txt", test::numbered_lines(100));
    // Cursor rows and columns count from 1 within the viewer, not within the file, so scrolling
    // alone does not change them.
    auto cursor = [](int row, int col) {
        EXPECT_EQ(viewer().cursor_row, row);
        EXPECT_EQ(viewer().cursor_col, col);
    };
    EXPECT_TRUE(show("cursor.txt", {[&] {
                                        cursor(1, 1);
                                        for (int k = 0; k < 5; ++k)
                                            type(test::right);
                                        // 14 steps bring the cursor from row 1 to row 15, the last
                                        // one, without scrolling; the next Down is the first that
                                        // has to.
                                        for (int k = 0; k < 14; ++k)
                                            type(test::down);
                                    },
                                    [&] {
                                        cursor(15, 6);
                                        EXPECT_EQ(viewer().top_line, 0);
                                        type(test::down);
                                    },
                                    [&] {
                                        cursor(15, 6);
                                        EXPECT_EQ(viewer().top_line, 1);
                                        EXPECT_EQ(shown(15), "line 16");
                                        for (int k = 0; k < 14; ++k)
                                            type(test::up);
                                    },
                                    [&] {
                                        cursor(1, 6);
                                        // Moving up inside the window leaves the text alone: the
                                        // top line is still 1 until Up is pressed on row 1.
                                        EXPECT_EQ(viewer().top_line, 1);
                                        type(test::up);
                                    },
                                    [&] {
                                        cursor(1, 1);
                                        EXPECT_EQ(viewer().top_line, 0);
                                        EXPECT_EQ(shown(1), "line 1");
                                        // At the very start of the text there is nowhere to go,
                                        // and both keys must do nothing.
                                        type(test::left), type(test::up);
                                    },
                                    [&] {
                                        cursor(1, 1);
                                        EXPECT_EQ(focus_index, 2) << "arrows never move the focus off the viewer";
                                        type(test::esc);
                                    }}));
}

TEST_F(TextViewerTest, PagesAndEnds)
{
    write("pages.txt", test::numbered_lines(100));
    EXPECT_TRUE(show("pages.txt", {[] { type(test::page_down), type(test::page_down); },
                                   [] {
                                       // A page moves 14 of the 15 rows, so one line of the old
                                       // page stays in view; two pages make 28.
                                       EXPECT_EQ(viewer().top_line, 28);
                                       // 86 is the last top line of 100 lines, and 420 / 86 rounds
                                       // down to 4.
                                       EXPECT_EQ(get_scroll_pos(3), 15 * 28 / 86);
                                       type(test::end);
                                   },
                                   [] {
                                       EXPECT_EQ(viewer().top_line, 86);
                                       EXPECT_EQ(shown(15), "<EOF>");
                                       type(test::page_up);
                                   },
                                   [] {
                                       // 86 - 14: paging back uses the same step as paging
                                       // forward.
                                       EXPECT_EQ(viewer().top_line, 72);
                                       type(test::home);
                                   },
                                   [] {
                                       EXPECT_EQ(viewer().top_line, 0);
                                       EXPECT_EQ(get_scroll_pos(3), 0);
                                       type(test::esc);
                                   }}));
}

TEST_F(TextViewerTest, MousePlacesTheCursor)
{
    write("mouse.txt", test::numbered_lines(30));
    EXPECT_TRUE(show("mouse.txt", {[] { test::click(20, 9); },
                                   [] {
                                       EXPECT_EQ(viewer().cursor_col, 17);
                                       EXPECT_EQ(viewer().cursor_row, 5);
                                       type(test::down);
                                   },
                                   [] {
                                       EXPECT_EQ(viewer().cursor_row, 6);
                                       EXPECT_EQ(viewer().cursor_col, 17);
                                       type(test::esc);
                                   }}));
}

TEST_F(TextViewerTest, TextOverFourGigabytesIsReachable)
{
    // A sparse file: 16843010 lines of 255 zero bytes (just over 4 GB), then two lines of text.
    const std::uint64_t zeros = 16843010ull * 255;
    // The tail starts at byte 4294967550, which is 254 past 2^32, so an offset kept in 32 bits
    // would wrap and read zeros from the start of the file.
    const std::string tail = "tail one\ntail two\n";
    {
        const std::filesystem::path path = folder / "huge.txt";
        // The file must exist before resize_file can stretch it. Each stream here is a temporary
        // that closes at the end of its statement, so the next step finds the bytes written.
        std::ofstream(path, std::ios::binary).put('\0');
        std::filesystem::resize_file(path, zeros);
        // Opening for input as well keeps the contents, where output alone would empty the file;
        // ate then puts the tail behind the zeros.
        std::ofstream(path, std::ios::binary | std::ios::in | std::ios::ate) << tail;
    }
    EXPECT_TRUE(show("huge.txt", {[] {
                                      EXPECT_EQ(viewer().line_count, 16843012);
                                      EXPECT_EQ(shown(1), "");
                                      type(test::end);
                                  },
                                  [] {
                                      EXPECT_EQ(viewer().top_line, 16843012 - 14);
                                      EXPECT_EQ(shown(12), "");
                                      EXPECT_EQ(shown(13), "tail one");
                                      EXPECT_EQ(shown(14), "tail two");
                                      EXPECT_EQ(shown(15), "<EOF>");
                                      EXPECT_EQ(get_scroll_pos(3), 14);
                                      type(test::esc);
                                  }}));
}

// What the terminal is told about its cursor: a block shown while the viewer has the focus.
TEST_F(TextViewerTest, BlockCursorOnlyWhileTheViewerHasTheFocus)
{
    // Style 1 is the blinking block, followed by the sequence that shows the cursor.
    const std::string block_shown = "\x1b[1 q\x1b[?25h";
    const std::string hidden = "\x1b[?25l";
    // Taking the output also empties it, so each call sees only what was sent since the one
    // before.
    auto sent = [] { return pc::console::take_output(); };
    // The style reported is 2, a steady block, so putting the terminal's own style back can't be
    // mistaken for the viewer's block.
    pc::console::feed("\x1bP1$r2 q\x1b\\\x1b[?62c"); // the terminal tells its own cursor style
    write("cursor.txt", test::numbered_lines(100));
    sent();
    EXPECT_TRUE(show("cursor.txt", {[&] {
                                        EXPECT_NE(sent().find(block_shown), std::string::npos);
                                        test::click(bar_col, 12); // the track below the thumb: the bar takes the focus
                                    },
                                    [&] {
                                        EXPECT_EQ(focus_index, 3);
                                        // A click on the track below the thumb scrolls by a page,
                                        // 14 lines, like the key.
                                        EXPECT_EQ(viewer().top_line, 14);
                                        EXPECT_NE(sent().find(hidden), std::string::npos);
                                        type(test::page_down); // passed on by the bar to the viewer
                                    },
                                    [&] {
                                        EXPECT_EQ(viewer().top_line, 28);
                                        EXPECT_EQ(focus_index, 3);
                                        // The viewer scrolled and was drawn again, yet without the
                                        // focus it must not bring its cursor back.
                                        EXPECT_EQ(sent().find(block_shown), std::string::npos);
                                        test::click(10, 10); // back into the text
                                    },
                                    [&] {
                                        EXPECT_NE(sent().find(block_shown), std::string::npos);
                                        type(test::esc);
                                    }}));
    EXPECT_NE(sent().find(hidden), std::string::npos) << "no cursor once the window is gone";
}

TEST_F(TextViewerTest, ClosingTheWindowClosesTheFile)
{
    write("a.txt", "a\n");
    // Kept outside the step because viewer() reaches through the open dialog and can't be used
    // once the window has closed.
    int handle = 0;
    EXPECT_TRUE(show("a.txt", {[&handle] {
                                   handle = viewer().file.handle;
                                   EXPECT_GT(handle, 0);
                                   type(test::esc);
                               }}));
    char byte = 0;
    EXPECT_LT(pc::dos::read_file(handle, &byte, 1), 0) << "the handle is closed";
}

// A viewer too small to show text passes the focus on.
TEST(TextViewerAlone, LessThanTwoRowsPassesTheFocus)
{
    Control first;
    first.handler = test::recording_handler;
    first.rect = Rect{0, 0, 0, 0, 0x07, 0x70};
    TextViewer tiny;
    tiny.handler = text_viewer_handler;
    // Top and bottom are both 5, which leaves the viewer a single row.
    tiny.rect = Rect{2, 5, 40, 5, 0x30, 0x0E};
    Control last = first;
    last.rect = Rect{1, 1, 1, 1, 0x07, 0x70};
    test::set_main_controls({&first, &tiny, &last});
    test::start_headless();
    EXPECT_EQ(focus_index, 2);
    type(test::tab);
    test::run_until_done(&main_window.result);
    // One Tab takes the focus two places on, from 2 to 4, because the small viewer in between
    // gives it up at once.
    EXPECT_EQ(focus_index, 4);
}

} // namespace
