// The entry field, driven with real keys and mouse presses through the headless console.
#include <gtest/gtest.h>

#include <string>

#include "controls/entry_field.h"
#include "input.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/application.h"
#include "ui/dialog.h"

using test::text_at;

namespace {

constexpr std::int16_t field_id = 6;

// The play dialog's "Files" field: 24 cells, caption of 5, so 15 characters of text from
// column 10 and caret columns 0 to 14.
class EntryFieldTest : public testing::Test {
protected:
    EntryField field;
    Control other;

    void SetUp() override
    {
        field.handler = entry_field_handler;
        field.rect = Rect{2, 1, 25, 1, 0x30, 0x0E};
        field.id = field_id;
        field.label = "Files";
        other.handler = test::recording_handler;
        other.rect = Rect{2, 5, 10, 5, 0x70, 0x07};
        other.id = 50;
        test::set_main_controls({&field, &other});
        test::start_headless();
        sound::tones();
    }

    std::string text()
    {
        char buffer[128] = "unchanged";
        get_control_text(field_id, buffer, sizeof buffer);
        return buffer;
    }

    void keys(const std::string& input)
    {
        test::type(input);
        test::run_until_done(&main_window.result);
    }
};

TEST_F(EntryFieldTest, LooksAndCapacity)
{
    set_control_text(field_id, "*.voc");
    EXPECT_EQ(text_at(2, 1, 14), " Files \xB3*.voc ");
    EXPECT_EQ(entry_capacity(field), 15);
    EXPECT_EQ(test::attr_at(10, 1), 0x30) << "drawn in the normal look by MSG_SET_TEXT";
    redraw_all(); // the field has had the focus since the window opened
    EXPECT_EQ(test::attr_at(10, 1), 0x0E) << "focused: the text takes the focus colour";
    EXPECT_EQ(test::attr_at(15, 1), 0x30) << "the blanks after it do not";
}

struct ReplaceCase {
    const char* keys;
    const char* text;
    friend void PrintTo(const ReplaceCase& c, std::ostream* os)
    {
        for (const char* k = c.keys; *k != '\0'; ++k)
            *os << (*k == '\x1b' ? "ESC" : *k == '\x7f' ? "DEL" : std::string(1, *k));
        *os << " gives " << c.text;
    }
};

class ReplaceRule : public EntryFieldTest, public testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceRule, FirstKeyAtTheEndOfAPresetTextReplacesIt)
{
    set_control_text(field_id, "*.voc"); // insert mode, caret after the text
    keys(GetParam().keys);
    EXPECT_EQ(text(), GetParam().text) << "keys " << GetParam().keys;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ReplaceRule,
    testing::Values(ReplaceCase{"A", "A"}, ReplaceCase{"AB", "AB"},
                    ReplaceCase{"\x1b[HA", "A*.voc"},      // Home first
                    ReplaceCase{"\x1b[FA", "*.vocA"},      // End first
                    ReplaceCase{"\x1b[DA", "*.voAc"},      // Left first: typed inside the text
                    ReplaceCase{"\x1b[C\x1b[CA", "*.voc  A"}, // Right twice: blanks fill the gap
                    ReplaceCase{"\x7f" "A", "*.voA"},      // Backspace first
                    ReplaceCase{"\x1b[3~A", "*.vocA"}));   // Delete at the end beeps, then no replace

TEST_F(EntryFieldTest, FullFieldRefusesInsertButOverwrites)
{
    set_control_text(field_id, "ABCDEFGHIJKLMNO"); // 15: full; the caret rests on the O
    keys("Z");
    EXPECT_EQ(text(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(sound::tones(), 1);
    EXPECT_NEAR(sound::last_pitch(), 1440.0, 2.0);
    keys(std::string(keys::insert) + "Z");
    EXPECT_EQ(text(), "ABCDEFGHIJKLMNZ") << "overwrite mode replaces the character at the caret";
    EXPECT_EQ(sound::tones(), 0);
}

TEST_F(EntryFieldTest, PasteIntoAFullFieldSoundsOneToneKeysTypedLaterTheirOwn)
{
    set_control_text(field_id, "ABCDEFGHIJKLMNO");
    keys(std::string(300, 'Z')); // arrives at once, as a paste does
    EXPECT_EQ(text(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(sound::tones(), 1);
    keys("Z");
    keys("Z");
    EXPECT_EQ(sound::tones(), 2) << "each key typed on its own is refused aloud";
}

TEST_F(EntryFieldTest, CursorShowsTheModeAndHidesWithTheFocus)
{
    pc::console::feed("\x1bP1$r2 q\x1b\\\x1b[?62c"); // the terminal tells its own cursor style
    pc::console::take_output();
    keys(keys::insert);
    EXPECT_NE(pc::console::take_output().find("\x1b[3 q"), std::string::npos) << "insert: an underline";
    keys(keys::insert);
    EXPECT_NE(pc::console::take_output().find("\x1b[1 q"), std::string::npos) << "overwrite: a block";
    keys("\t");
    EXPECT_NE(pc::console::take_output().find("\x1b[?25l"), std::string::npos) << "hidden once the focus left";
}

TEST_F(EntryFieldTest, BackspaceAtColumnZeroIsSilentDeleteAtTheEndBeeps)
{
    set_control_text(field_id, "XY");
    keys(std::string(keys::home) + keys::backspace);
    EXPECT_EQ(text(), "XY");
    EXPECT_EQ(sound::tones(), 0);
    keys(std::string(keys::end) + keys::del);
    EXPECT_EQ(text(), "XY");
    EXPECT_EQ(sound::tones(), 1);
    keys(std::string(keys::home) + keys::del);
    EXPECT_EQ(text(), "Y");
}

TEST_F(EntryFieldTest, TextsThatDoNotFitAreNeverCut)
{
    EXPECT_EQ(set_control_text(field_id, "ABCDEFGHIJKLMNO"), 1);
    EXPECT_EQ(text(), "ABCDEFGHIJKLMNO");
    // A cut name would name another file: a text too long for the field leaves it empty.
    EXPECT_EQ(set_control_text(field_id, "LONGDIR.EXT\\*.voc"), 0);
    EXPECT_EQ(text(), "");

    set_control_text(field_id, "*.voc");
    char small[4] = "xxx";
    get_control_text(field_id, small, sizeof small);
    EXPECT_STREQ(small, "") << "a caller's buffer too small gets an empty text, not a cut one";
    char exact[6] = "";
    get_control_text(field_id, exact, sizeof exact);
    EXPECT_STREQ(exact, "*.voc");
}

TEST_F(EntryFieldTest, MousePlacesTheCaret)
{
    set_control_text(field_id, "*.voc");
    test::click(3, 1); // on the caption: caret at column 0
    keys("A");
    EXPECT_EQ(text(), "A*.voc") << "a press inside the text keeps the replace rule pending, but the caret is inside";

    set_control_text(field_id, "XY");
    keys(keys::home); // clears the replace rule
    test::click(25, 1); // the last cell: past the last caret column, so clamped to 14
    keys("");
    EXPECT_EQ(field.cursor, 14);
    keys("Z");
    EXPECT_EQ(text(), "XY" + std::string(12, ' ') + "Z");
}

TEST_F(EntryFieldTest, EnterCommandsAndArrowsMoveTheFocus)
{
    test::received.clear();
    keys("\r");
    EXPECT_EQ(test::received.back(), (test::Received{1, MSG_COMMAND, field_id, 0}));
    set_control_text(field_id, "*.voc");
    keys(keys::down);
    EXPECT_EQ(focus_index, 3);
    EXPECT_EQ(test::attr_at(10, 1), 0x30) << "left in the normal look";
    keys(keys::up);
    EXPECT_EQ(focus_index, 2);
    test::received.clear();
    keys("\x1b[F~");
    EXPECT_EQ(text(), "*.voc~") << "\"~\", as in short aliases, is typed";
    keys("\x7f");
    EXPECT_EQ(test::received, std::vector<test::Received>{}) << "nothing reached the dialog";
}

} // namespace
