// What cardkit prints of names and texts. File names are the host's bytes, shown as they stand
// where they are UTF-8; a byte that is no part of valid UTF-8 (0x80 to 0xFF) is written \udcXX,
// the lone low surrogate U+DC80 + (byte - 0x80) of the "surrogateescape" convention, so that
// every name comes out apart from every other and its bytes can be got back (in Python,
// os.fsencode(json.loads(text))). Texts inside the files (voice comments, music labels) are DOS
// texts, their bytes from 0x80 up read as code page 437. Control characters, quotes and
// backslashes are escaped as in JSON, so that nothing a name or a file holds reaches the
// terminal as a control sequence. The plain layout and the messages quote a name that needs an
// escape, with the same escapes: a quoted name is a JSON string.
#pragma once

#include <cstdint>
#include <string>

namespace cardkit {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// A host file name as the contents of a JSON string.
std::string host_text(const std::string& name);
// A DOS text of a file as the contents of a JSON string.
std::string dos_text(const std::string& text);
std::string quoted(const std::string& contents);
// A file name in a message or the plain layout: as it stands, or quoted when it needs an
// escape.
std::string shown_name(const std::string& name);

// A DOS text (code page 437) as UTF-8, and back: a character code page 437 lacks becomes '?',
// and a byte that is no part of valid UTF-8 is taken as Latin-1, as older MIDI files hold it.
std::string dos_to_utf8(const std::string& text);
std::string utf8_to_dos(const std::string& text);

} // namespace cardkit
