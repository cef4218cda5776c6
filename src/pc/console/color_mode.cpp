#include "pc/console/color_mode.h"

#include <cstdlib>
#include <string_view>

// ncurses' terminfo library (libtinfo, on every Debian system) reads the description: it knows
// every place and both formats a description can be kept in. Its header defines a macro for
// each capability name, so it is included here and nowhere else.
#include <term.h>

namespace pc::console {

ColorMode choose_color_mode(const char* no_color, const char* colorterm, const char* term, int terminfo_colors)
{
    if (no_color != nullptr && *no_color != '\0')
        return ColorMode::monochrome;
    const std::string_view announced = colorterm != nullptr ? colorterm : "";
    if (announced == "truecolor" || announced == "24bit")
        return ColorMode::truecolor;
    if (terminfo_colors >= 256 || (term != nullptr && std::string_view(term).find("256color") != std::string_view::npos))
        return ColorMode::palette256;
    return ColorMode::indexed;
}

int terminfo_colors(const char* term)
{
    if (term == nullptr || *term == '\0')
        return -1;
    TERMINAL* before = cur_term;
    int error = 0;
    if (setupterm(term, -1, &error) != 0) // not OK: no such description
        return -1;
    const int colors = tigetnum(const_cast<char*>("colors"));
    del_curterm(set_curterm(before));
    return colors >= 0 ? colors : -1;
}

ColorMode color_mode_from_environment()
{
    const char* term = std::getenv("TERM");
    return choose_color_mode(std::getenv("NO_COLOR"), std::getenv("COLORTERM"), term, terminfo_colors(term));
}

} // namespace pc::console
