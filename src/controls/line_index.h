// The lines of a text file: where every line begins, found in one pass over the text, and how
// a line shows on the screen.
//
// A line ends after a line feed or after 255 characters, whichever comes first, so a longer
// line counts as several. Every line is therefore 1 to 255 bytes long, and the index keeps one
// length byte per line plus the 64-bit offset of every 256th line: about one byte a line, for
// texts of any size. The text itself is never kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr std::int32_t MAX_LINE_LENGTH = 255;
constexpr std::int32_t LINES_PER_BLOCK = 256;

struct LineBlock {
    std::uint64_t start = 0;                             // offset of the block's first line
    std::array<std::uint8_t, LINES_PER_BLOCK> lengths{}; // the lines' lengths, 1 to 255
};

struct LineIndex {
    std::vector<std::unique_ptr<LineBlock>> blocks; // line k lives in block k / 256, slot k % 256
    std::int64_t line_count = 0;
    std::uint64_t scanned = 0;    // bytes of the text seen so far
    std::uint64_t line_start = 0; // where the line not yet ended begins
};

// Adds the next size bytes of the text. Allocation failure throws std::bad_alloc.
void index_bytes(LineIndex& index, const char* data, std::size_t size);
// Ends the last line when the text does not end in a line feed; call once after the last bytes.
void finish_index(LineIndex& index);

// Adds an open DOS file from its current position to its end; a read error ends the text there.
void index_file(LineIndex& index, int handle);

// Where line k begins, for 0 <= k <= line_count; k = line_count gives the end of the text.
std::uint64_t line_offset(const LineIndex& index, std::int64_t k);

// The text a line shows as: tabs expanded to the next multiple of 4 (at most 255 columns), the
// line ends (CR, LF) removed, and NUL bytes, which would end the text early, as blanks. Every
// other byte stands for its own glyph.
std::string displayed_line(std::string_view line);
