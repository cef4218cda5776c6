// Which colours the terminal is painted in, from the environment and the terminal's description.
#pragma once

#include "pc/console/screen_writer.h"

namespace pc::console {

// NO_COLOR set and not empty: monochrome; COLORTERM truecolor or 24bit: the exact colours; a
// terminal of 256 colours or more (its terminfo description's colors, or a TERM that names
// 256color): the 256-colour palette; any other: the sixteen colours. Null stands for unset;
// terminfo_colors is negative when the description is missing or says nothing.
ColorMode choose_color_mode(const char* no_color, const char* colorterm, const char* term, int terminfo_colors);

// The number of colours the terminfo description of term gives, or -1.
int terminfo_colors(const char* term);

// choose_color_mode with this process's environment.
ColorMode color_mode_from_environment();

} // namespace pc::console
