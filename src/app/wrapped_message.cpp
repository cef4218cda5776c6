/*
 * Breaks a long text into lines of bounded width and shows them in one error-coloured message box.
 * wrap_text does the breaking, and a text that comes back as one line goes to the plain
 * message_box as it came. Otherwise the lines are limited to the rows the screen has and handed on
 * as C strings.
 */
#include "app/wrapped_message.h"

#include <algorithm>

#include "controls/message_box.h"
#include "ui/screen.h"

std::vector<std::string> wrap_text(std::string_view text, std::size_t width)
{
    std::vector<std::string> lines;
    // With a width of 0 a pass could take nothing off the text, and the loop would not end.
    width = std::max<std::size_t>(width, 1);
    while (text.size() > width) {
        // The later of the two breaks: before a blank (which may stand just past the width), or
        // after a "\".
        const std::size_t blank = text.substr(0, width + 1).find_last_of(' ');
        // At width 10, "C:\SOUNDS\LONG.VOC" has its last "\" at 9, so the cut is 10: "C:\SOUNDS\",
        // then "LONG.VOC".
        const std::size_t slash = text.substr(0, width).find_last_of('\\');
        std::size_t cut = blank != std::string_view::npos ? blank : 0;
        if (slash != std::string_view::npos)
            cut = std::max(cut, slash + 1);
        // Also reached when the one blank found is the first character.
        if (cut == 0)
            cut = width;
        std::string_view line = text.substr(0, cut);
        while (!line.empty() && line.back() == ' ')
            line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(cut);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
    }
    // An empty text still gives one empty line.
    if (!text.empty() || lines.empty())
        lines.emplace_back(text);
    return lines;
}

std::int32_t message_box_wrapped(std::int16_t index, const std::string& text, const char* title,
                                 std::int16_t button_set)
{
    std::vector<std::string> lines = wrap_text(text, wrapped_line_width);
    if (lines.size() == 1)
        return message_box(index, text.c_str(), title, button_set);
    // A box is its lines and six rows more, and must leave the screen's top and bottom rows.
    const auto room = static_cast<std::size_t>(std::max(screen_rows - 8, 1));
    if (lines.size() > room) {
        lines.resize(room);
        // 57 characters and the three dots make the full 60.
        lines.back() = lines.back().substr(0, wrapped_line_width - 3) + "...";
    }
    // These point into the strings of lines, which must stay unchanged until the box returns.
    std::vector<const char*> pointers;
    for (const std::string& line : lines)
        pointers.push_back(line.c_str());
    return message_box_lines(index, static_cast<std::int16_t>(pointers.size()), pointers.data(), title, button_set,
                             COLOR_ERROR_BOX);
}
