// Turns the bytes a terminal sends into DOS key codes and mouse reports.
//
// Keys come out as DOS reads them: the character (code page 437), or minus the PC scan code for
// extended keys (F1 -59, Up -72, Shift-Tab -15, Alt+letters -16 to -50, ...). Mouse reports
// (xterm's SGR form, and the older X10 form) come out as a cell and the button state. The
// terminal's answers to the console's questions (its cursor style, its device attributes) come
// out as answers, never as keys; whatever else a terminal sends of its own (strings: OSC, APC,
// PM, SOS and device control strings; cursor position reports) is read to its end and dropped.
// A sequence longer than its limit is dropped whole, however long it goes on, and never holds
// more than the limit in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::console {

struct InputEvent {
    // cursor_style and attributes are the terminal's answers to the questions the console asks
    // when it takes the terminal (see terminal.h).
    enum Kind : std::uint8_t { key, mouse, cursor_style, attributes } kind = key;
    int key_code = 0;          // for key
    int style = 0;             // for cursor_style: the style as the terminal's cursor-style
                               // sequence numbers it, or no_cursor_style
    int col = 0;               // for mouse: 0-based cell
    int row = 0;
    std::uint16_t buttons = 0; // for mouse: bit 0 left, bit 1 right, bit 2 middle
};

constexpr int no_cursor_style = -1; // the terminal says it cannot tell

struct InputDecoder {
    std::string pending;       // the start of a sequence that has not ended yet
    std::uint16_t buttons = 0; // mouse buttons held, as the reports so far say
    bool linux_console = false; // TERM is linux: ESC TAB in one read is its Shift+Tab
    // A sequence that outgrew its limit, being dropped up to its end.
    enum class Skip : std::uint8_t { none, control_sequence, string } skipping = Skip::none;
};

// Decodes bytes; complete events are appended to out, an unfinished sequence is kept.
void decode_input(InputDecoder& d, std::string_view bytes, std::vector<InputEvent>& out);
// The terminal paused: what is pending is taken as typed (a lone ESC is the Esc key).
void decode_pause(InputDecoder& d, std::vector<InputEvent>& out);

} // namespace pc::console
