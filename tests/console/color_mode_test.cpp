// Which colours the terminal is painted in: the environment's word first, then what the
// terminal's description says it has.
#include <gtest/gtest.h>

#include "pc/console/color_mode.h"

using pc::console::ColorMode;

namespace {

// One row of the table below: three environment values, the colour count the terminal's
// description gave, and the mode choose_color_mode must return for them. A null pointer is a
// variable that is not set and "" is one set to nothing; the rows treat the two alike. A count of
// -1 means that no colour count was found.
struct ModeCase {
    const char* what;
    const char* no_color;
    const char* colorterm;
    const char* term;
    int terminfo_colors;
    ColorMode mode;
    // GoogleTest finds this friend by its argument type and prints the row's name in failures,
    // where it would otherwise dump the struct's bytes.
    friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.what; }
};

class ColorModeChoice : public testing::TestWithParam<ModeCase> {};

TEST_P(ColorModeChoice, FollowsTheEnvironmentThenTheTerminal)
{
    const ModeCase& c = GetParam();
    EXPECT_EQ(pc::console::choose_color_mode(c.no_color, c.colorterm, c.term, c.terminfo_colors), c.mode) << c.what;
}

// The rows fix the order of precedence. NO_COLOR of "1" beats a truecolor COLORTERM; "24bit" beats
// a count of 8; a count of 16777216 without COLORTERM still gives palette256; 88 falls back to
// indexed; and with -1 the "256color" in the name decides. Tests are named by index because these
// descriptions hold spaces and commas, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Environments, ColorModeChoice,
    testing::Values(
        ModeCase{"xterm-256color over ssh, no COLORTERM", nullptr, nullptr, "xterm-256color", 256, ColorMode::palette256},
        ModeCase{"tmux", nullptr, nullptr, "tmux-256color", 256, ColorMode::palette256},
        ModeCase{"screen with 256 colours", nullptr, "", "screen-256color", 256, ColorMode::palette256},
        ModeCase{"a description of more colours", nullptr, nullptr, "xterm-direct", 16777216, ColorMode::palette256},
        ModeCase{"no description, a name of 256 colours", nullptr, nullptr, "foot-256color", -1, ColorMode::palette256},
        ModeCase{"truecolor announced", nullptr, "truecolor", "xterm-256color", 256, ColorMode::truecolor},
        ModeCase{"24bit announced", nullptr, "24bit", "xterm", 8, ColorMode::truecolor},
        ModeCase{"another COLORTERM word", nullptr, "yes", "xterm-256color", 256, ColorMode::palette256},
        ModeCase{"plain xterm", nullptr, nullptr, "xterm", 8, ColorMode::indexed},
        ModeCase{"sixteen colours", nullptr, nullptr, "rxvt-unicode", 88, ColorMode::indexed},
        ModeCase{"the Linux console", nullptr, nullptr, "linux", 8, ColorMode::indexed},
        ModeCase{"no TERM", nullptr, nullptr, nullptr, -1, ColorMode::indexed},
        ModeCase{"NO_COLOR before everything", "1", "truecolor", "xterm-256color", 256, ColorMode::monochrome},
        ModeCase{"NO_COLOR empty counts as unset", "", nullptr, "xterm-256color", 256, ColorMode::palette256}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The -1 expected here for a missing name, an unknown one and a description without colours is the
// same -1 that the table above feeds to choose_color_mode.
TEST(TerminfoColors, ReadsTheTerminalsDescription)
{
    EXPECT_EQ(pc::console::terminfo_colors("xterm-256color"), 256);
    EXPECT_EQ(pc::console::terminfo_colors("xterm"), 8);
    EXPECT_EQ(pc::console::terminfo_colors("vt100"), -1) << "a description without colours";
    EXPECT_EQ(pc::console::terminfo_colors("no-such-terminal"), -1);
    EXPECT_EQ(pc::console::terminfo_colors(""), -1);
    EXPECT_EQ(pc::console::terminfo_colors(nullptr), -1);
}

} // namespace
