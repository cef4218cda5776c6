// Code page 437 as UTF-8: every byte is shown as its own glyph, control codes included, so no
// byte of a name or a file ever reaches the terminal as a control character.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pc::console {

// The UTF-8 encoding of the glyph for byte b (1 to 3 bytes; byte 0 shows as a space).
std::string_view cp437_glyph(std::uint8_t b);

// The byte (0x80 to 0xFF) whose glyph a Unicode character above ASCII is, if any.
std::optional<std::uint8_t> cp437_byte(std::uint32_t codepoint);

} // namespace pc::console
