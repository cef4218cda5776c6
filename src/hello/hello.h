// hello: speaks a text file through the speech kit found under SOUND, by running the kit's
// programs through the command interpreter, and goes back to the drive and directory it
// started in.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Runs the utility: arguments are the command line's words after the program's name,
// environment the environment strings (the last "SOUND=" counts), out where the messages go.
// Answers the exit status, which is always 0.
int hello_main(const std::vector<std::string>& arguments, const char* const* environment, std::FILE* out);
