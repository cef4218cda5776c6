#include "pc/console/input_decoder.h"

#include <array>
#include <cstddef>
#include <optional>

#include "pc/console/cp437.h"

namespace pc::console {

namespace {

constexpr char esc = '\x1b';
constexpr char cancel = '\x18';     // CAN and SUB end a sequence wherever they come
constexpr char substitute = '\x1a';
constexpr std::size_t need_more = 0;
constexpr std::size_t typed = static_cast<std::size_t>(-1); // not the terminal's after all: keys
// The longest sequence that is read as one; a longer one is dropped up to its end.
constexpr std::size_t longest_sequence = 64;

// Scan codes of the extended keys and of their Shift, Ctrl and Alt variants (0: none of its own).
struct ExtendedKey {
    int plain, shift, ctrl, alt;
};

constexpr ExtendedKey key_up{72, 0, 141, 152};
constexpr ExtendedKey key_down{80, 0, 145, 160};
constexpr ExtendedKey key_right{77, 0, 116, 157};
constexpr ExtendedKey key_left{75, 0, 115, 155};
constexpr ExtendedKey key_home{71, 0, 119, 151};
constexpr ExtendedKey key_end{79, 0, 117, 159};
constexpr ExtendedKey key_insert{82, 0, 146, 162};
constexpr ExtendedKey key_delete{83, 0, 147, 163};
constexpr ExtendedKey key_page_up{73, 0, 132, 153};
constexpr ExtendedKey key_page_down{81, 0, 118, 161};

constexpr ExtendedKey function_key(int n) // F1 to F12
{
    if (n <= 10)
        return {58 + n, 83 + n, 93 + n, 103 + n};
    return {122 + n, 124 + n, 126 + n, 128 + n};
}

// Terminal modifier parameter (1 + bits: 1 Shift, 2 Alt, 4 Ctrl) applied to an extended key.
int extended_code(const ExtendedKey& k, int modifier_param)
{
    const int bits = modifier_param > 1 ? modifier_param - 1 : 0;
    int scan = k.plain;
    if ((bits & 4) && k.ctrl)
        scan = k.ctrl;
    else if ((bits & 2) && k.alt)
        scan = k.alt;
    else if ((bits & 1) && k.shift)
        scan = k.shift;
    return -scan;
}

// Alt with a letter or digit, as the PC keyboard reports it.
std::optional<int> alt_code(char c)
{
    static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr int first_scan[] = {16, 30, 44};
    if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    for (int r = 0; r < 3; ++r) {
        const auto at = rows[r].find(c);
        if (at != std::string_view::npos)
            return -(first_scan[r] + static_cast<int>(at));
    }
    if (c >= '1' && c <= '9')
        return -(120 + (c - '1'));
    if (c == '0')
        return -129;
    if (c == '-')
        return -130;
    if (c == '=')
        return -131;
    return std::nullopt;
}

void push_key(std::vector<InputEvent>& out, int code)
{
    InputEvent e;
    e.kind = InputEvent::key;
    e.key_code = code;
    out.push_back(e);
}

void push_answer(std::vector<InputEvent>& out, InputEvent::Kind kind, int style = 0)
{
    InputEvent e;
    e.kind = kind;
    e.style = style;
    out.push_back(e);
}

void push_mouse(InputDecoder& d, std::vector<InputEvent>& out, int col, int row)
{
    InputEvent e;
    e.kind = InputEvent::mouse;
    e.col = col < 0 ? 0 : col;
    e.row = row < 0 ? 0 : row;
    e.buttons = d.buttons;
    out.push_back(e);
}

// Terminal button number (0 left, 1 middle, 2 right) to the mouse driver's button bit.
std::uint16_t button_bit(int terminal_button)
{
    switch (terminal_button) {
    case 0: return 1;
    case 1: return 4;
    case 2: return 2;
    default: return 0;
    }
}

void mouse_report(InputDecoder& d, std::vector<InputEvent>& out, int b, int col, int row, bool release)
{
    if (b & 64)
        return; // wheel: the PC mouse has none
    const int button = b & 3;
    const bool motion = (b & 32) != 0;
    if (release) {
        d.buttons &= static_cast<std::uint16_t>(~button_bit(button));
        if (button == 3)
            d.buttons = 0;
    } else if (motion) {
        if (button == 3)
            d.buttons = 0; // the terminal says nothing is held
        else
            d.buttons |= button_bit(button);
    } else {
        d.buttons |= button_bit(button);
    }
    push_mouse(d, out, col, row);
}

struct Params {
    int values[4] = {0, 0, 0, 0};
    int count = 0;
};

Params parse_params(std::string_view text)
{
    Params p;
    int current = 0;
    bool any = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            if (current < 100000)
                current = current * 10 + (c - '0');
            any = true;
        } else if (c == ';' || c == ':') {
            if (p.count < 4)
                p.values[p.count++] = current;
            current = 0;
            any = true;
        }
    }
    if (any && p.count < 4)
        p.values[p.count++] = current;
    return p;
}

void csi_key(std::vector<InputEvent>& out, std::string_view params, char final_byte)
{
    const Params p = parse_params(params);
    const int modifier = p.count >= 2 ? p.values[1] : 1;
    switch (final_byte) {
    case 'A': push_key(out, extended_code(key_up, modifier)); return;
    case 'B': push_key(out, extended_code(key_down, modifier)); return;
    case 'C': push_key(out, extended_code(key_right, modifier)); return;
    case 'D': push_key(out, extended_code(key_left, modifier)); return;
    case 'H': push_key(out, extended_code(key_home, modifier)); return;
    case 'F': push_key(out, extended_code(key_end, modifier)); return;
    case 'Z': push_key(out, -15); return;
    case 'P': push_key(out, extended_code(function_key(1), modifier)); return;
    case 'Q': push_key(out, extended_code(function_key(2), modifier)); return;
    case 'S': push_key(out, extended_code(function_key(4), modifier)); return;
    case 'R':
        // F3 with a modifier is ESC [ 1 ; m R; a cursor position report (row ; column R), which
        // the console never asks for, is dropped.
        if (p.count == 0 || (p.count == 2 && p.values[0] == 1 && p.values[1] >= 2 && p.values[1] <= 16))
            push_key(out, extended_code(function_key(3), modifier));
        return;
    case '~': break;
    default: return; // focus reports and the like: nothing for the program
    }
    const int n = p.count >= 1 ? p.values[0] : 0;
    switch (n) {
    case 1: case 7: push_key(out, extended_code(key_home, modifier)); return;
    case 2: push_key(out, extended_code(key_insert, modifier)); return;
    case 3: push_key(out, extended_code(key_delete, modifier)); return;
    case 4: case 8: push_key(out, extended_code(key_end, modifier)); return;
    case 5: push_key(out, extended_code(key_page_up, modifier)); return;
    case 6: push_key(out, extended_code(key_page_down, modifier)); return;
    case 11: case 12: case 13: case 14: case 15:
        push_key(out, extended_code(function_key(n - 10), modifier)); return;
    case 17: case 18: case 19: case 20: case 21:
        push_key(out, extended_code(function_key(n - 11), modifier)); return;
    case 23: case 24:
        push_key(out, extended_code(function_key(n - 12), modifier)); return;
    default: return;
    }
}

// ESC [ ... : returns the bytes used, or need_more.
std::size_t decode_csi(InputDecoder& d, std::string_view s, std::vector<InputEvent>& out)
{
    // s starts with ESC [
    if (s.size() < 3)
        return need_more;
    if (s[2] == 'M') { // X10 mouse: ESC [ M b x y, each offset by 32
        if (s.size() < 6)
            return need_more;
        const int b = static_cast<std::uint8_t>(s[3]) - 32;
        const int col = static_cast<std::uint8_t>(s[4]) - 33;
        const int row = static_cast<std::uint8_t>(s[5]) - 33;
        if ((b & 3) == 3 && !(b & 32))
            mouse_report(d, out, 3, col, row, true);
        else
            mouse_report(d, out, b, col, row, false);
        return 6;
    }
    if (s[2] == '[') { // the Linux console's F1 to F5: ESC [ [ A..E
        if (s.size() < 4)
            return need_more;
        if (s[3] >= 'A' && s[3] <= 'E')
            push_key(out, extended_code(function_key(s[3] - 'A' + 1), 1));
        return 4;
    }
    std::size_t i = 2;
    while (i < s.size() && i < longest_sequence) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x40 && c <= 0x7E)
            break;
        if (c < 0x20 || c > 0x3F) // not a parameter or intermediate byte: a broken sequence
            return i;
        ++i;
    }
    if (i >= longest_sequence) {
        d.skipping = InputDecoder::Skip::control_sequence; // far too long: dropped to its end
        return i;
    }
    if (i >= s.size())
        return need_more;
    const char final_byte = s[i];
    const std::string_view params = s.substr(2, i - 2);
    if (!params.empty() && params[0] == '<') {
        if (final_byte == 'M' || final_byte == 'm') {
            const Params p = parse_params(params.substr(1));
            if (p.count == 3)
                mouse_report(d, out, p.values[0], p.values[1] - 1, p.values[2] - 1, final_byte == 'm');
        }
        return i + 1;
    }
    if (!params.empty() && params[0] == '?' && final_byte == 'c') {
        push_answer(out, InputEvent::attributes);
        return i + 1;
    }
    if (!params.empty() && (params[0] == '?' || params[0] == '>'))
        return i + 1; // answers to queries: not keys
    csi_key(out, params, final_byte);
    return i + 1;
}

// The text of a device control string: the answer to the cursor-style question is "1$r" and
// the style's sequence ("2 q" for a steady block), or "0$r" when the terminal cannot tell.
void device_control_string(std::string_view text, std::vector<InputEvent>& out)
{
    if (text.starts_with("0$r")) {
        push_answer(out, InputEvent::cursor_style, no_cursor_style);
        return;
    }
    if (!text.starts_with("1$r") || !text.ends_with(" q"))
        return; // an answer to a question never asked
    const std::string_view digits = text.substr(3, text.size() - 5);
    if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return;
    int style = 0; // no number: the default style, 0
    for (char c : digits)
        style = style * 10 + (c - '0');
    push_answer(out, InputEvent::cursor_style, style);
}

// A string of the terminal's: ESC and its introducer (P a device control string, ] an operating
// system command, _ an application program command, ^ a privacy message, X a start of string),
// the text, then the string terminator ESC and a backslash, or BEL after an operating system
// command: returns the bytes used, or need_more. Only a device control string can be an answer;
// every other string is dropped. A string that has begun is the terminal's, never keys: one cut
// by a pause, or too long, is dropped to its end; an introducer alone before a pause was typed.
std::size_t decode_string(InputDecoder& d, std::string_view s, std::vector<InputEvent>& out, bool at_pause)
{
    const bool command = s[1] == ']';
    std::size_t i = 2;
    for (; i < s.size() && i < longest_sequence; ++i) {
        if (s[i] == cancel || s[i] == substitute || (command && s[i] == '\a'))
            return i + 1;
        if (s[i] != esc)
            continue;
        if (i + 1 >= s.size())
            break;
        if (s[i + 1] == '\\') {
            if (s[1] == 'P')
                device_control_string(s.substr(2, i - 2), out);
            return i + 2;
        }
        return i; // an escape sequence cuts the string short
    }
    if (i < s.size() && i >= longest_sequence) {
        d.skipping = InputDecoder::Skip::string;
        return i;
    }
    if (!at_pause)
        return need_more;
    // Cut by a pause: a terminal's string goes on with a parameter byte ("1$r", "$q"); after
    // Alt+Shift+P or X and a letter typed at once, the keys are the user's.
    const bool ambiguous = s[1] == 'P' || s[1] == 'X';
    if (ambiguous && !(s[2] >= 0x20 && s[2] <= 0x3F))
        return typed;
    if (i < s.size())
        return i; // it ended with the Esc key
    if (s.size() == 2)
        return 2; // the introducer alone, typed with Alt: no key the workbench knows
    d.skipping = InputDecoder::Skip::string;
    return s.size();
}

// Drops the rest of a sequence that outgrew its limit and returns the bytes dropped; the state
// stays set while all that is there may still belong to it, so nothing of it is kept.
std::size_t skip_sequence(InputDecoder& d, std::string_view s, bool at_pause)
{
    using Skip = InputDecoder::Skip;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (d.skipping == Skip::control_sequence) {
            if (c >= 0x20 && c <= 0x3F)
                continue;
            d.skipping = Skip::none;
            return c >= 0x40 && c <= 0x7E ? i + 1 : i; // its final byte, or a byte of what follows
        }
        if (c == cancel || c == substitute || c == '\a') {
            d.skipping = Skip::none;
            return i + 1;
        }
        if (c != esc)
            continue;
        if (i + 1 < s.size() || at_pause) {
            d.skipping = Skip::none;
            return i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : i;
        }
        return i; // ESC last: the next bytes tell whether it ends the string
    }
    return s.size();
}

// ESC O x: the keypad's application mode.
std::size_t decode_ss3(std::string_view s, std::vector<InputEvent>& out)
{
    std::size_t i = 2;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 8)
        ++i;
    if (i >= s.size())
        return need_more;
    const int modifier = i > 2 ? parse_params(s.substr(2, i - 2)).values[0] : 1;
    switch (s[i]) {
    case 'A': push_key(out, extended_code(key_up, modifier)); break;
    case 'B': push_key(out, extended_code(key_down, modifier)); break;
    case 'C': push_key(out, extended_code(key_right, modifier)); break;
    case 'D': push_key(out, extended_code(key_left, modifier)); break;
    case 'H': push_key(out, extended_code(key_home, modifier)); break;
    case 'F': push_key(out, extended_code(key_end, modifier)); break;
    case 'P': push_key(out, extended_code(function_key(1), modifier)); break;
    case 'Q': push_key(out, extended_code(function_key(2), modifier)); break;
    case 'R': push_key(out, extended_code(function_key(3), modifier)); break;
    case 'S': push_key(out, extended_code(function_key(4), modifier)); break;
    case 'M': push_key(out, 13); break; // keypad Enter
    default: break;
    }
    return i + 1;
}

std::size_t decode_utf8(std::string_view s, std::vector<InputEvent>& out, bool at_pause)
{
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        len = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4;
        cp = lead & 0x07;
    } else {
        return 1; // a stray continuation byte
    }
    if (s.size() < len)
        return at_pause ? s.size() : need_more;
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[k]);
        if ((c & 0xC0) != 0x80)
            return k; // broken: drop what was read
        cp = (cp << 6) | (c & 0x3F);
    }
    if (const auto b = cp437_byte(cp))
        push_key(out, *b);
    return len;
}

std::size_t decode_one(InputDecoder& d, std::string_view s, std::vector<InputEvent>& out, bool at_pause)
{
    const auto b = static_cast<unsigned char>(s[0]);
    if (b != static_cast<unsigned char>(esc)) {
        if (b >= 0x80)
            return decode_utf8(s, out, at_pause);
        if (b == 0x7F)
            push_key(out, 8); // Backspace
        else if (b == 0)
            push_key(out, -3); // Ctrl-@
        else
            push_key(out, b);
        return 1;
    }
    if (s.size() < 2)
        return need_more;
    std::size_t used = need_more;
    switch (s[1]) {
    case '[': used = decode_csi(d, s, out); break;
    case 'O': used = decode_ss3(s, out); break;
    case 'P':
    case 'X':
        // A device control string or a start of string, or Alt+Shift+P or X: a terminal's string
        // goes on at once in the same burst, while after the key comes a pause or another key.
        if (s.size() >= 3 && s[2] != esc) {
            if (const std::size_t used = decode_string(d, s, out, at_pause); used != typed)
                return used;
        } else if (s.size() < 3 && !at_pause) {
            return need_more;
        }
        push_key(out, *alt_code(s[1]));
        return 2;
    case ']':
    case '_':
    case '^': {
        const std::size_t used = decode_string(d, s, out, at_pause);
        return used == typed ? 2 : used;
    }
    case '\t':
        // Alt+Tab, or the Linux console's Shift+Tab in some keymaps: never Esc and then Tab.
        if (d.linux_console)
            push_key(out, -15);
        return 2;
    default:
        if (const auto alt = alt_code(s[1])) {
            push_key(out, *alt);
            return 2;
        }
        push_key(out, 27); // Esc, then whatever followed it on its own
        return 1;
    }
    return used;
}

void decode_pending(InputDecoder& d, std::vector<InputEvent>& out, bool at_pause)
{
    std::size_t i = 0;
    while (i < d.pending.size()) {
        const std::string_view rest = std::string_view(d.pending).substr(i);
        if (d.skipping != InputDecoder::Skip::none) {
            const std::size_t dropped = skip_sequence(d, rest, at_pause);
            i += dropped;
            if (d.skipping != InputDecoder::Skip::none && i < d.pending.size())
                break; // an ESC that may end the string waits for the next byte
            continue;
        }
        std::size_t used = decode_one(d, rest, out, at_pause);
        if (used == need_more) {
            if (!at_pause)
                break;
            // After a pause an unfinished escape sequence was really the Esc key.
            push_key(out, 27);
            used = 1;
        }
        i += used;
    }
    d.pending.erase(0, i);
}

} // namespace

void decode_input(InputDecoder& d, std::string_view bytes, std::vector<InputEvent>& out)
{
    d.pending.append(bytes);
    decode_pending(d, out, false);
}

void decode_pause(InputDecoder& d, std::vector<InputEvent>& out)
{
    decode_pending(d, out, true);
}

} // namespace pc::console
