// Texts that must fit a place: a control's text handed to a caller's buffer, and a long name
// shown in fewer cells. Neither ever cuts a text so that it reads as another, complete name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Copies text with its terminator to the buffer at p2 when it fits size bytes (a size of 0 or
// less is not checked); a text that does not fit gives an empty text instead of a cut one.
// Answers the text's length.
std::int16_t copy_text_to(std::string_view text, std::int16_t size, std::intptr_t p2);

// The text as it fits width cells: unchanged when it fits; otherwise shortened with "..." in
// place of the left-out part, keeping a path's drive or first name and as many of its last
// names whole as fit ("C:\...\SOUNDS\TAKE1.VOC"), else the text's end ("...NAME.VOC").
std::string fit_text(std::string_view text, std::size_t width);
