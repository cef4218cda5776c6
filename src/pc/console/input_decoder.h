// Turns the bytes a terminal sends into DOS key codes and mouse reports.
//
// Keys come out as DOS reads them: the character (code page 437), or minus the PC scan code for
// extended keys (F1 -59, Up -72, Shift-Tab -15, Alt+letters -16 to -50, ...). Mouse reports
// (xterm's SGR form, and the older X10 form) come out as a cell and the button state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::console {

struct InputEvent {
    enum Kind : std::uint8_t { key, mouse } kind = key;
    int key_code = 0;          // for key
    int col = 0;               // for mouse: 0-based cell
    int row = 0;
    std::uint16_t buttons = 0; // for mouse: bit 0 left, bit 1 right, bit 2 middle
};

struct InputDecoder {
    std::string pending;       // the start of a sequence that has not ended yet
    std::uint16_t buttons = 0; // mouse buttons held, as the reports so far say
};

// Decodes bytes; complete events are appended to out, an unfinished sequence is kept.
void decode_input(InputDecoder& d, std::string_view bytes, std::vector<InputEvent>& out);
// The terminal paused: what is pending is taken as typed (a lone ESC is the Esc key).
void decode_pause(InputDecoder& d, std::vector<InputEvent>& out);

} // namespace pc::console
