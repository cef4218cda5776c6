#include "cardkit/texts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/console/cp437.h"

namespace cardkit {

namespace {

// One character as JSON writes it inside a string, when it needs an escape; else "".
std::string escape(std::uint32_t c)
{
    switch (c) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        return format("\\u%04x", static_cast<unsigned>(c));
    return "";
}

// The length of the UTF-8 sequence at text[i] and its code point, or 0 when it is none.
std::size_t utf8_at(const std::string& text, std::size_t i, std::uint32_t& c)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    static constexpr std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < lowest[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

std::string format(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    va_list again;
    va_copy(again, args);
    char line[256];
    const int length = std::max(std::vsnprintf(line, sizeof line, pattern, args), 0);
    va_end(args);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (static_cast<std::size_t>(length) < sizeof line)
        std::memcpy(text.data(), line, text.size());
    else
        std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    va_end(again);
    return text;
}

// A host file name as the contents of a JSON string.
std::string host_text(const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        std::uint32_t c = 0;
        const std::size_t n = utf8_at(name, i, c);
        if (n == 0) {
            // A byte that is no part of UTF-8 (0x80 to 0xFF): the lone surrogate that Python's
            // "surrogateescape" reads it as, never a character a UTF-8 name can hold.
            out += format("\\udc%02x", static_cast<unsigned>(static_cast<std::uint8_t>(name[i])));
            ++i;
            continue;
        }
        const std::string escaped = escape(c);
        out += escaped.empty() ? name.substr(i, n) : escaped;
        i += n;
    }
    return out;
}

// A DOS text of a file as the contents of a JSON string.
std::string dos_text(const std::string& text) { return host_text(dos_to_utf8(text)); }

std::string quoted(const std::string& contents) { return "\"" + contents + "\""; }

// A file name for the plain layout: as it stands, or quoted when it needs an escape.
std::string shown_name(const std::string& name)
{
    const std::string text = host_text(name);
    return text == name ? name : quoted(text);
}

std::string dos_to_utf8(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<std::uint8_t>(ch);
        if (b >= 0x80)
            out += pc::console::cp437_glyph(b);
        else
            out += ch;
    }
    return out;
}

std::string utf8_to_dos(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t code = 0;
        std::size_t n = utf8_at(text, i, code);
        if (n == 0) { // no part of UTF-8: the byte as Latin-1
            code = static_cast<std::uint8_t>(text[i]);
            n = 1;
        }
        i += n;
        if (code < 0x80)
            out += static_cast<char>(code);
        else
            out += static_cast<char>(pc::console::cp437_byte(code).value_or('?'));
    }
    return out;
}

} // namespace cardkit
