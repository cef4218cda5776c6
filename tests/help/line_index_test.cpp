// The line index on its own: where lines begin, how long lines are split, and how lines show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "controls/line_index.h"

namespace {

// The lengths of the indexed lines, from their offsets.
std::vector<std::uint64_t> line_lengths(const LineIndex& index)
{
    // The last line's length needs the offset one past it, which is the end of the text. For
    // "a\nbc\n" the offsets 0, 2 and 5 give lengths 2 and 3.
    std::vector<std::uint64_t> lengths;
    for (std::int64_t k = 0; k < index.line_count; ++k)
        lengths.push_back(line_offset(index, k + 1) - line_offset(index, k));
    return lengths;
}

// Feeds the text in pieces, the last one possibly shorter, then finishes the index. chunk must not
// be zero, or the loop would never advance. Empty text goes straight to finish_index().
LineIndex index_of(const std::string& text, std::size_t chunk)
{
    LineIndex index;
    for (std::size_t at = 0; at < text.size(); at += chunk)
        index_bytes(index, text.data() + at, std::min(chunk, text.size() - at));
    finish_index(index);
    return index;
}

// The lengths count the line ends too, so they add up to the size of the text.
struct Case {
    const char* name;
    std::string text;
    std::vector<std::uint64_t> lengths;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class LineIndexCases : public testing::TestWithParam<Case> {};

TEST_P(LineIndexCases, LinesBeginWhereExpectedHoweverTheTextArrives)
{
    const Case& c = GetParam();
    // Single bytes separate every CR from its LF, 255 and 256 end a piece at the longest line and
    // just past it, and the largest size takes each text whole.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{255}, std::size_t{256}, std::size_t{1} << 20}) {
        const LineIndex index = index_of(c.text, chunk);
        EXPECT_EQ(line_lengths(index), c.lengths) << c.name << ", chunks of " << chunk;
        EXPECT_EQ(line_offset(index, index.line_count), c.text.size()) << "the end of the text follows the last line";
    }
}

// A line holds at most 255 bytes, its end included. So 300 characters and LF, 301 bytes, split
// into 255 and 46, while an LF after exactly 255 characters becomes a line of its own.
INSTANTIATE_TEST_SUITE_P(
    Texts, LineIndexCases,
    testing::Values(Case{"empty", "", {}}, Case{"one line without an end", "abc", {3}},
                    Case{"LF", "a\nbc\n", {2, 3}}, Case{"CR LF", "a\r\nbc\r\n", {3, 4}},
                    Case{"several CRs stay in their line", "a\r\r\rb\n", {6}},
                    Case{"empty lines", "\n\n\n", {1, 1, 1}},
                    Case{"300 characters make two lines", std::string(300, 'x') + "\n", {255, 46}},
                    Case{"300 characters without an end", std::string(300, 'x'), {255, 45}},
                    Case{"exactly 255 then LF", std::string(255, 'x') + "\n", {255, 1}},
                    Case{"254 and LF is one line", std::string(254, 'x') + "\n", {255}},
                    Case{"a binary NUL is an ordinary byte", std::string("a\0b\n", 4), {4}}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char c : std::string(info.param.name))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(LineIndex, BlocksOfLinesMeetWithoutGaps)
{
    // 256 lines fill the first block exactly; the end of the text then lies in no block.
    for (int lines : {255, 256, 257, 512, 1000}) {
        std::string text;
        // Lengths run from 1 to 200 bytes, so an offset taken from the wrong line shows up, and no
        // line is long enough to be split, which would upset the count.
        for (int k = 0; k < lines; ++k)
            text += std::string(static_cast<std::size_t>(k % 200), 'a') + "\n";
        const LineIndex index = index_of(text, 4096);
        ASSERT_EQ(index.line_count, lines);
        std::uint64_t offset = 0;
        for (int k = 0; k < lines; ++k) {
            ASSERT_EQ(line_offset(index, k), offset) << "line " << k << " of " << lines;
            offset += static_cast<std::uint64_t>(k % 200) + 1;
        }
        EXPECT_EQ(line_offset(index, lines), text.size());
    }
}

// Reports only the size, since a line may hold control bytes.
struct Shown {
    std::string line;
    std::string shown;
    friend void PrintTo(const Shown& s, std::ostream* os) { *os << s.line.size() << " bytes"; }
};

class DisplayedLines : public testing::TestWithParam<Shown> {};

TEST_P(DisplayedLines, Show)
{
    EXPECT_EQ(displayed_line(GetParam().line), GetParam().shown);
}

// Tabs fill to the next multiple of 4: one after "a" gives 3 blanks, one after "abcd" gives 4.
// After 254 characters a tab would give 2, but the line is cut at 255, so one blank remains and
// "yz" is lost. CRs go only at the end of a line, and a NUL shows as a blank.
INSTANTIATE_TEST_SUITE_P(
    Lines, DisplayedLines,
    testing::Values(Shown{"a\tb", "a   b"}, Shown{"abcd\te", "abcd    e"}, Shown{"\t\tx", "        x"},
                    Shown{"text\r\n", "text"}, Shown{"text\n", "text"}, Shown{"text\r\r\r", "text"},
                    Shown{"a\rb\n", "a\rb"}, Shown{std::string("a\0b", 3), "a b"},
                    Shown{"\x1b[2J\x07", "\x1b[2J\x07"}, Shown{std::string(254, 'x') + "\tyz", std::string(254, 'x') + " "},
                    Shown{"\r\n", ""}));

} // namespace
