// Long message texts broken into lines the message box can show.
#include <gtest/gtest.h>

#include "app/wrapped_message.h"

namespace {

// Each case gives wrap_text a text and a width and compares the whole vector of lines, so a
// missing, extra or empty line fails as well. The case's name becomes the suffix of the test's
// name, where gtest takes letters, digits and underscores but no blanks.
struct WrapCase {
    const char* name;
    std::string text;
    std::size_t width;
    std::vector<std::string> lines;
};

class WrapText : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapText, LinesBreakAtBlanksAndSeparators)
{
    EXPECT_EQ(wrap_text(GetParam().text, GetParam().width), GetParam().lines);
}

// At width 24 the separator case breaks after 22 characters, as TAKE1.VOC would make 31; its
// second line fills the 24 exactly.
INSTANTIATE_TEST_SUITE_P(
    Texts, WrapText,
    testing::Values(WrapCase{"fits", "Disk Full error", 20, {"Disk Full error"}},
                    WrapCase{"empty", "", 20, {""}},
                    WrapCase{"blank_just_past_the_width", "abcde fgh", 5, {"abcde", "fgh"}},
                    WrapCase{"blanks_dropped_at_the_break", "ab   cdef", 4, {"ab", "cdef"}},
                    WrapCase{"after_the_last_separator",
                             "File C:\\SOUNDS\\MONDAY\\TAKE1.VOC already exits, record over?", 24,
                             {"File C:\\SOUNDS\\MONDAY\\", "TAKE1.VOC already exits,", "record over?"}},
                    WrapCase{"no_break_point", std::string(25, 'x'), 10,
                             {std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x')}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

} // namespace
