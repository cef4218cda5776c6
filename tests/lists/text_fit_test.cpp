// Shortening texts for display without making them read as another name.
#include <gtest/gtest.h>

#include "controls/text_fit.h"

namespace {

// Feeds fit_text a text and a width and compares the whole result, so both the place of the dots
// and the parts kept are fixed. PrintTo names the text and width of a failing case.
struct FitCase {
    const char* text;
    std::size_t width;
    const char* shown;
    friend void PrintTo(const FitCase& c, std::ostream* os) { *os << c.text << " in " << c.width; }
};

class FitText : public testing::TestWithParam<FitCase> {};

TEST_P(FitText, Shortens)
{
    EXPECT_EQ(fit_text(GetParam().text, GetParam().width), GetParam().shown);
}

// With ANN kept the path takes 17 cells, so it stays at width 17 and goes at 16. The drive is
// given up when "C:\...\LONGNAME.VOC" would need 19.
INSTANTIATE_TEST_SUITE_P(Cases, FitText,
                         testing::Values(FitCase{"C:\\SOUNDS", 16, "C:\\SOUNDS"},
                                         FitCase{"C:\\HOME\\ANN\\SOUNDS", 16, "C:\\...\\SOUNDS"},
                                         FitCase{"C:\\HOME\\ANN\\SOUNDS", 17, "C:\\...\\ANN\\SOUNDS"},
                                         FitCase{"C:\\HOME\\LONGNAME.VOC", 16, "...\\LONGNAME.VOC"},
                                         FitCase{"SOUNDS\\TAKES\\TAKE1.VOC", 20, "SOUNDS\\...\\TAKE1.VOC"},
                                         FitCase{"ABCDEFGHIJKLMNOP", 10, "...JKLMNOP"},
                                         FitCase{"ABCDEF", 2, ".."}));

} // namespace
