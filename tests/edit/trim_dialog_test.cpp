// The trim dialog on the headless screen: what it shows of the file, and the times it takes in
// its From and To fields.
#include "record/record_fixture.h"

#include "app/trim_dialog.h"

using namespace record_test;

namespace {

// Runs the trim dialog through scripted steps: each step is a lambda that looks at the screen
// while the dialog is up, then types the keys that lead to the next step or close it. SetUp()
// supplies the file name and length from which the expected texts follow. TrimDialogStretch feeds
// the dialog pairs of times it must refuse, while the last test calls parse_seconds() directly,
// without a dialog.
class TrimDialog : public DialogTest {
protected:
    void SetUp() override
    {
        start_dialogs();
        trim_dialog.controls[1] = &trim_dialog;
        trim_input = "C:\\SOUNDS\\TAKE1.VOC";
        // More decimals than the dialog shows, so the tests also see it reduced to 2.19, both in
        // the length and in To.
        trim_length = 2.1926;
    }
};

TEST_F(TrimDialog, ShowsTheFileAndOffersAllOfIt)
{
    std::int32_t result = 0;
    EXPECT_TRUE(run_steps(&trim_dialog,
                          {[] {
                               const Cell name = find_on_screen(" C:\\SOUNDS\\TAKE1.VOC ");
                               EXPECT_EQ(name.row, 6) << "in the top border";
                               // The name is 19 characters, 21 with its two blanks; in a box 50
                               // wide from column 15 that gives 15 + 14 = 29, the half column
                               // being dropped.
                               EXPECT_EQ(name.col, 15 + (50 - 21) / 2) << "centred";
                               EXPECT_TRUE(on_screen("Length 2.19 seconds"));
                               EXPECT_EQ(trimmed(34, 10, 10), "0") << "From, its text after the caption and the bar";
                               EXPECT_EQ(trimmed(34, 12, 10), "2.19") << "To, its text in the same column";
                               test::type(esc);
                           }},
                          &result));
    // Escape yields -1. Because result began as 0, the value must have come from the run.
    EXPECT_EQ(result, -1);
}

// The times are kept as typed text, since some of them are not numbers.
struct Stretch {
    const char* from;
    const char* to;
    const char* problem;
    friend void PrintTo(const Stretch& s, std::ostream* os) { *os << s.from << " to " << s.to; }
};

class TrimDialogStretch : public TrimDialog, public testing::WithParamInterface<Stretch> {};

// From (typed over after F), Enter, To (typed over), Enter, and Enter again on Trim.
TEST_P(TrimDialogStretch, IsRefusedWithItsReason)
{
    // For 2 and 1.5 the keys are f2, Enter, 1.5, Enter, Enter.
    EXPECT_TRUE(run_steps(&trim_dialog, {[] { test::type(std::string("f") + GetParam().from + "\r" + GetParam().to + "\r\r"); },
                                         [] {
                                             EXPECT_TRUE(on_screen(GetParam().problem)) << screen_text();
                                             EXPECT_TRUE(on_screen(" Error ")) << "the program's error box";
                                             test::type("\r");
                                         },
                                         [] {
                                             EXPECT_FALSE(on_screen(GetParam().problem));
                                             EXPECT_TRUE(on_screen("Length 2.19 seconds")) << "the dialog stays";
                                             test::type(esc);
                                         }}));
}

// 1.5 and 1.50 count as the same, so values are compared, not text. 2.5 to 9 is in order but
// starts beyond 2.1926, which leaves the end of the file as the reason.
INSTANTIATE_TEST_SUITE_P(
    Times, TrimDialogStretch,
    testing::Values(Stretch{"1.234", "2", "From is not a time in seconds, such as 2.50"},
                    Stretch{"1", "two", "To is not a time in seconds, such as 2.50"},
                    Stretch{"-1", "2", "From is not a time in seconds, such as 2.50"},
                    Stretch{"2", "1.5", "From is past To"}, Stretch{"1.5", "1.50", "From and To are the same"},
                    Stretch{"2.5", "9", "From is past the end of the file"}));

TEST(TrimTimes, SecondsWithUpToTwoDecimals)
{
    struct Case {
        const char* text;
        bool taken;
        double seconds;
    };
    // Seven digits before the point are taken and eight refused. Blanks may surround a number but
    // not split it, and signs, exponents and hex, which strtod would accept, are refused.
    for (const Case c : {Case{"0", true, 0}, Case{"12", true, 12}, Case{"1.5", true, 1.5}, Case{"1.25", true, 1.25},
                         Case{".5", true, 0.5}, Case{"7.", true, 7}, Case{"  3.10 ", true, 3.1},
                         Case{"1234567.89", true, 1234567.89}, Case{"", false, 0}, Case{"   ", false, 0},
                         Case{".", false, 0}, Case{"1.234", false, 0}, Case{"1,5", false, 0}, Case{"-1", false, 0},
                         Case{"+1", false, 0}, Case{"1e3", false, 0}, Case{"1 5", false, 0}, Case{"1..5", false, 0},
                         Case{"12345678", false, 0}, Case{"abc", false, 0}, Case{"0x10", false, 0}}) {
        SCOPED_TRACE(c.text);
        // No accepted text means -1, so a parse that reports success without storing a value fails
        // below.
        double seconds = -1;
        EXPECT_EQ(parse_seconds(c.text, seconds), c.taken);
        if (c.taken) {
            EXPECT_DOUBLE_EQ(seconds, c.seconds);
        }
    }
}

} // namespace
