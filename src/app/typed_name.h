// File names as the user types them into the play, record and open-file dialogs.
#pragma once

#include <string>
#include <string_view>

// The full name a typed name stands for, seen from the directory dir (a full path with its
// drive, such as C:\SOUNDS; empty when it is not known): "D:\X" stands as it is, "D:X" lies in
// D:'s current directory, "\X" or "/X" under the root of dir's drive, anything else in dir. A
// drive letter is given in upper case; the rest stays as typed.
std::string complete_name(std::string_view typed, std::string_view dir);

// True when the last name of a path has an extension: SOUNDS.OLD\TAKE2 has none.
bool has_extension(std::string_view path);

