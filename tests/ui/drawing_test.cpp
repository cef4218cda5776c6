// Drawing into the screen image under the owner rule.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/headless.h"
#include "support/test_app.h"
#include "ui/application.h"
#include "ui/screen.h"

using test::attr_at;
using test::char_at;
using test::text_at;

namespace {

// Draws runs, boxes, frames and separators straight into the screen image and reads back
// characters, colours and owners. The rule behind most checks is that a drawing call names an
// owner and changes just the cells that entry holds in the owner map, while owner 0 writes
// everywhere. SetUp starts the screen with one control, then blanks the image and sets every owner
// to 0, so that a test begins with nothing claimed. Tests claim cells with claim_rect where
// ownership matters, and a later claim replaces an earlier one.
class Drawing : public testing::Test {
protected:
    Control keeper;
    void SetUp() override
    {
        keeper.handler = test::recording_handler;
        keeper.rect = Rect{0, 0, 0, 0, 0x07, 0x70};
        test::set_main_controls({&keeper});
        test::start_headless();
        // A blank slate: every cell owned by 0, spaces in 0x07.
        fill_run(0, 0, screen_cols * screen_rows, 0x07, ' ', 0);
        std::fill(owner_map.get(), owner_map.get() + screen_cols * screen_rows, 0);
    }
};

// Cell 12 passes from owner 5 to owner 6. Writing ABCDE for 5 skips that cell but still spends the
// C on it, so D stays on column 13 instead of sliding left.
TEST_F(Drawing, OwnerRulePassesOverCellsOfOthersAndUsesUpTheirCharacters)
{
    claim_rect(Rect{10, 3, 14, 3}, 5);
    claim_rect(Rect{12, 3, 12, 3}, 6);
    put_text(10, 3, "ABCDE", 0x1F, 5);
    EXPECT_EQ(text_at(10, 3, 5), "AB DE");
    EXPECT_EQ(attr_at(12, 3), 0x07);
    EXPECT_EQ(attr_at(13, 3), 0x1F);

    put_text(10, 3, "vwxyz", 0x2E, 0); // owner 0 writes everywhere
    EXPECT_EQ(text_at(10, 3, 5), "vwxyz");
    fill_run(10, 3, 5, 0x30, '#', 0);
    EXPECT_EQ(text_at(10, 3, 5), "#####");
}

// The two rects share columns 8 to 15 of rows 6 and 7. These cells went to owner 4, so filling for
// owner 3 leaves them alone, while row 5 is filled out to column 15.
TEST_F(Drawing, RepaintUnderAnOpenDropDownChangesOnlyCellsStillOwned)
{
    const Rect control{5, 5, 15, 7, 0x1E, 0};
    claim_rect(control, 3);
    draw_box(control, 0, 3);
    // A later entry (a pull-down) covers part of it.
    const Rect cover{8, 6, 20, 9, 0x70, 0};
    draw_box(cover, 0, 0);
    claim_rect(cover, 4);
    fill_rect(Rect{5, 5, 15, 7, 0x4F, 0}, '*', 3);
    EXPECT_EQ(char_at(5, 6), '*');
    EXPECT_EQ(char_at(8, 6), ' ');
    EXPECT_EQ(attr_at(8, 6), 0x70);
    EXPECT_EQ(char_at(15, 5), '*') << "the row above the cover is still the control's";
}

// The box covers columns 10 to 20, rows 5 to 8. Its shadow is two columns wide on the right (21
// and 22, rows 6 to 8) and one row high below (row 9, columns 12 to 22), set off from the box by
// one row and two columns.
TEST_F(Drawing, BoxWithShadowAndFrame)
{
    draw_box(Rect{10, 5, 20, 8, 0x1F, 0}, BOX_SHADOW | BOX_FRAME, 0);
    EXPECT_EQ(text_at(10, 5, 11), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(text_at(10, 6, 11), "\xB3         \xB3");
    EXPECT_EQ(text_at(10, 8, 11), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
    for (int row = 6; row <= 8; ++row) {
        EXPECT_EQ(attr_at(21, row), COLOR_SHADOW);
        EXPECT_EQ(attr_at(22, row), COLOR_SHADOW);
        EXPECT_EQ(attr_at(23, row), 0x07);
    }
    EXPECT_EQ(attr_at(21, 5), 0x07) << "the shadow starts one row down";
    EXPECT_EQ(attr_at(11, 9), 0x07);
    for (int col = 12; col <= 22; ++col)
        EXPECT_EQ(attr_at(col, 9), COLOR_SHADOW);
    EXPECT_EQ(attr_at(23, 9), 0x07);
}

struct FrameCase {
    std::int16_t flags;
    const char* top;
    const char* middle;
    const char* bottom;
};

// An open side loses its line and its corners, and the neighbouring lines run on to the edge. With
// the bottom open, the last row looks like a middle row; with the right open, the top line fills
// all four cells.
TEST_F(Drawing, FrameWithOpenSides)
{
    const FrameCase cases[] = {
        {BOX_FRAME | BOX_OPEN_BOTTOM, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xB3  \xB3"},
        {BOX_FRAME | BOX_OPEN_RIGHT, "\xDA\xC4\xC4\xC4", "\xB3   ", "\xC0\xC4\xC4\xC4"},
        {BOX_FRAME | BOX_OPEN_RIGHT | BOX_OPEN_BOTTOM, "\xDA\xC4\xC4\xC4", "\xB3   ", "\xB3   "},
    };
    for (const auto& c : cases) {
        draw_box(Rect{30, 10, 33, 12, 0x1F, 0}, c.flags, 0);
        EXPECT_EQ(text_at(30, 10, 4), c.top) << c.flags;
        EXPECT_EQ(text_at(30, 11, 4), c.middle) << c.flags;
        EXPECT_EQ(text_at(30, 12, 4), c.bottom) << c.flags;
    }
}

// Recolouring keeps the characters. The box spans columns 40 to 43 but owner 9 holds just 40 and
// 41, so 42 keeps 0x07.
TEST_F(Drawing, RecolourChangesOnlyOwnedColours)
{
    put_text(40, 2, "keep", 0x07, 0);
    claim_rect(Rect{40, 2, 41, 2}, 9);
    draw_box(Rect{40, 2, 43, 2, 0x4E, 0}, BOX_RECOLOR, 9);
    EXPECT_EQ(text_at(40, 2, 4), "keep");
    EXPECT_EQ(attr_at(40, 2), 0x4E);
    EXPECT_EQ(attr_at(41, 2), 0x4E);
    EXPECT_EQ(attr_at(42, 2), 0x07);
}

// A width of 1 has room for one end piece, and the left one is drawn.
TEST_F(Drawing, SeparatorEnds)
{
    draw_separator(2, 2, 5, 0x30);
    EXPECT_EQ(text_at(2, 2, 5), "\xC3\xC4\xC4\xC4\xB4");
    draw_separator(9, 2, 1, 0x30);
    EXPECT_EQ(char_at(9, 2), 0xC3);
}

// The image is one run of cells, row after row: column 78 of row 4 is cell 398, so c falls on cell
// 400, the start of row 5.
TEST_F(Drawing, RunsPastTheLastColumnContinueOnTheNextRow)
{
    put_text(78, 4, "abcd", 0x07, 0);
    EXPECT_EQ(text_at(78, 4, 2), "ab");
    EXPECT_EQ(text_at(0, 5, 2), "cd");
}

TEST_F(Drawing, NothingIsWrittenOutsideTheBuffers)
{
    // A shadow at the bottom-right corner and runs off either end must stay inside the image.
    draw_box(Rect{70, 20, 79, 24, 0x1F, 0}, BOX_SHADOW | BOX_FRAME, 0);
    fill_run(75, 24, 100, 0x07, 'x', 0);
    // Five of the ten cells lie before the start of the image and are dropped; the other five fill
    // columns 0 to 4.
    fill_run(-5, 0, 10, 0x07, 'y', 0);
    // The o replaces the x on the last cell and the rest of the word has nowhere to go. The column
    // drawn next must leave it in place.
    put_text(79, 24, "overflow", 0x07, 0);
    fill_column(-1, 0, 30, 0x07, 'z', 0);
    claim_rect(Rect{-3, -3, 100, 100}, 2);
    EXPECT_EQ(char_at(79, 24), 'o');
    EXPECT_EQ(char_at(0, 0), 'y');
    EXPECT_EQ(test::owner_at(79, 24), 2);
}

} // namespace
