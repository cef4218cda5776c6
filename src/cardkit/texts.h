// What cardkit prints of names and texts. File names are the host's bytes, shown as they stand
// where they are UTF-8; texts inside the files (voice comments, music labels) are DOS texts,
// their bytes from 0x80 up read as code page 437. Control characters, quotes and backslashes
// are escaped as in JSON, so that nothing a name or a file holds reaches the terminal as a
// control sequence.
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

} // namespace cardkit
