// Message boxes for texts that hold a file name of any length: the message box takes lines of
// modest width only, so a long text is shown broken into several lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The widest line a wrapped box shows.
constexpr std::size_t wrapped_line_width = 60;

// text in lines of at most width characters, each broken after the last blank or "\" that fits
// (blanks at a break are left out), or cut at width where neither occurs.
std::vector<std::string> wrap_text(std::string_view text, std::size_t width);

// message_box (error colours) with text broken into lines where it is wider than
// wrapped_line_width, and with no more lines than the screen has room for.
std::int32_t message_box_wrapped(std::int16_t index, const std::string& text, const char* title,
                                 std::int16_t button_set);
