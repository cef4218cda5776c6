// The help window: a modal window that shows a text file from the program's own directory in
// a text viewer with its scroll bar, a Cancel button and the title "Help".
#pragma once

#include <cstdint>
#include <string>

// The directory the program was started from, in DOS form and ending in "\" (for example
// "C:\TOOLS\VOXBENCH\"), or empty: then the texts are looked for beside the program's own file
// when that lies on no drive, else in the current directory.
extern std::string program_dir;
// The full name of the file the help window showed last.
extern std::string help_path;

// Fills program_dir from the program's own file.
void find_program_dir();

// Shows file_name (a bare name) from program_dir in a window whose body has colour color;
// returns when the user closes it. The result is always 1. index is the caller's and unused.
std::int32_t help_window(std::int16_t index, const char* file_name, std::uint16_t color);

std::int16_t help_window_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
