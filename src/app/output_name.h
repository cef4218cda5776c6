// The file a voice file editing command writes, chosen through the Open File dialog and asked
// for in the manner of a recording.
#pragma once

#include <cstdint>
#include <string>

// Asks for the file to write: the Open File dialog lists dir with `offered` in its Name field
// (a pattern, or a name to accept as it is), and a file that exists is written over only after
// Yes to "File ... already exits, record over?". Answers 1 with the full name in name, 0 when
// the user cancelled or kept the existing file.
std::int16_t ask_output_name(std::int16_t index, const std::string& dir, const std::string& offered, std::string& name);
