// Names chosen through the Open File dialog for the voice file editing commands: the file a
// command reads, and the file it writes, asked in the manner of a recording.
#pragma once

#include <cstdint>
#include <string>

// The full name of the file the Open File dialog accepted last: a name with its own drive as
// it is, a name from a root ("\X\NAME") on open_dir's drive, any other in open_dir.
std::string open_file_choice();

// Asks for the file to write: the Open File dialog lists dir with `offered` in its Name field
// (a pattern, or a name to accept as it is), and a file that exists is written over only after
// Yes to "File ... already exits, record over?". Answers 1 with the full name in name, 0 when
// the user cancelled or kept the existing file.
std::int16_t ask_output_name(std::int16_t index, const std::string& dir, const std::string& offered, std::string& name);
