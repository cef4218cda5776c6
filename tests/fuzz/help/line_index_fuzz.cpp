// Fuzzes the text viewer's line index: any bytes as a text file, arriving in chunks of a size
// the first byte chooses. Every line must begin where the one before it ended, end at its
// first line feed or after 255 bytes (or at the end of the text), and show without NUL bytes,
// without line ends and in at most 255 columns.
#include "controls/line_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t chunk = static_cast<std::size_t>(data[0]) + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    LineIndex index;
    for (std::size_t at = 0; at < text.size(); at += chunk)
        index_bytes(index, text.data() + at, std::min(chunk, text.size() - at));
    finish_index(index);

    std::uint64_t offset = 0;
    for (std::int64_t k = 0; k < index.line_count; ++k) {
        check(line_offset(index, k) == offset);
        const std::uint64_t length = line_offset(index, k + 1) - offset;
        check(length >= 1 && length <= MAX_LINE_LENGTH);
        const std::string_view line = text.substr(offset, length);
        const std::size_t feed = line.find('\n');
        if (feed == std::string_view::npos)
            check(length == MAX_LINE_LENGTH || k == index.line_count - 1);
        else
            check(feed == length - 1);

        const std::string shown = displayed_line(line);
        check(shown.size() <= MAX_LINE_LENGTH);
        check(shown.find('\0') == std::string::npos);
        check(shown.empty() || (shown.back() != '\r' && shown.back() != '\n'));
        offset += length;
    }
    check(offset == text.size());
    return 0;
}
