// Terminal input for the list and entry tests, and what the speaker did.
#pragma once

#include <algorithm>
#include <string>

#include "pc/console/console.h"
#include "pc/speaker.h"

namespace keys {

inline constexpr const char* home = "\x1b[H";
inline constexpr const char* end = "\x1b[F";
inline constexpr const char* up = "\x1b[A";
inline constexpr const char* down = "\x1b[B";
inline constexpr const char* right = "\x1b[C";
inline constexpr const char* left = "\x1b[D";
inline constexpr const char* insert = "\x1b[2~";
inline constexpr const char* del = "\x1b[3~";
inline constexpr const char* page_up = "\x1b[5~";
inline constexpr const char* page_down = "\x1b[6~";
inline constexpr const char* backspace = "\x7f";
inline constexpr const char* shift_tab = "\x1b[Z";
inline constexpr const char* f1 = "\x1bOP";

} // namespace keys

namespace sound {

// How many times the speaker switched on since the last call (the headless console rings its
// bell for each, there being no audio device).
inline int tones()
{
    const std::string out = pc::console::take_output();
    return static_cast<int>(std::count(out.begin(), out.end(), '\a'));
}

// The pitch the speaker was last set to, in Hz.
inline double last_pitch()
{
    return pc::speaker::current().hz;
}

} // namespace sound
