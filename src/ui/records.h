// Dialog and control records, the handler signature and the generic messages.
//
// Every window is a dialog record naming a handler and a table of control records, each naming
// its own handler. Control kinds extend the record head with fields of their own; a dialog
// extends it with its table, so that it can stand in its own table as entry 1.
#pragma once

#include <cstdint>

// handler(index, message, p1, p2): index is the table entry the message came through; p2 carries
// two 16-bit halves (low and high word) or a pointer.
using Handler = std::int16_t (*)(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);

// A rectangle of screen cells, inclusive, with the two colours that follow it in every record.
struct Rect {
    std::int16_t x1 = 0;
    std::int16_t y1 = 0;
    std::int16_t x2 = 0;
    std::int16_t y2 = 0;
    std::uint16_t color = 0;
    std::uint16_t focus_color = 0;
};

struct Control {
    Handler handler = nullptr;
    Rect rect;
    std::int16_t id = 0;
};

struct Dialog : Control {
    std::int16_t count = 0;         // the highest index in use in the control table
    std::int16_t* targets = nullptr; // command target of each entry (count + 1 of them)
    Control** controls = nullptr;    // entry 0 empty, entry 1 the dialog, then the controls
    std::int32_t result = 0;         // non-zero ends the dialog
    Dialog* child = nullptr;
    Dialog* parent = nullptr;
};

// p2's halves.
constexpr std::int16_t low_word(std::intptr_t p2) { return static_cast<std::int16_t>(p2 & 0xFFFF); }
constexpr std::int16_t high_word(std::intptr_t p2) { return static_cast<std::int16_t>((p2 >> 16) & 0xFFFF); }
constexpr std::intptr_t make_p2(std::int16_t low, std::int16_t high)
{
    return static_cast<std::intptr_t>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
                                      (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16));
}
template <typename T>
std::intptr_t pointer_p2(T* pointer) { return reinterpret_cast<std::intptr_t>(pointer); }
template <typename T>
T* p2_pointer(std::intptr_t p2) { return reinterpret_cast<T*>(p2); }

// Generic messages.
enum : std::int16_t {
    MSG_DRAW = 1,
    MSG_ALT_DOWN = 2,
    MSG_ALT_UP = 3,
    MSG_COMMAND = 4,
    MSG_KEY = 5,
    MSG_FOCUS_OUT = 8,
    MSG_FOCUS_IN = 9,
    MSG_INIT = 10,
    MSG_SET_TEXT = 11,
    MSG_GET_TEXT = 12,
    MSG_OPEN = 13,
    MSG_CLOSE = 14,
    MSG_MOVE = 16,
    MSG_RESIZE = 17,
    MSG_VOICE_DONE = 20,
    MSG_MOUSE_DOWN = 101,
    MSG_MOUSE_UP = 102,
    MSG_MOUSE_MOVE = 103,
    MSG_DOUBLE_CLICK = 104,
};

// Key codes: the character, or minus the scan code of an extended key.
enum : std::int16_t {
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_SPACE = 32,
    KEY_SHIFT_TAB = -15,
    KEY_F1 = -59,
    KEY_HOME = -71,
    KEY_UP = -72,
    KEY_PAGE_UP = -73,
    KEY_LEFT = -75,
    KEY_RIGHT = -77,
    KEY_END = -79,
    KEY_DOWN = -80,
    KEY_PAGE_DOWN = -81,
    KEY_INSERT = -82,
    KEY_DELETE = -83,
    KEY_CTRL_LEFT = -115,
    KEY_CTRL_RIGHT = -116,
    KEY_CTRL_END = -117,
    KEY_CTRL_PAGE_DOWN = -118,
    KEY_CTRL_HOME = -119,
    KEY_CTRL_PAGE_UP = -132,
};
