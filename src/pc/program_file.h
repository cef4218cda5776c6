// The program's own file, as DOS 3 and later tell a program where it was loaded from.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// The full DOS path of the running program's file ("C:\TOOLS\VOXBENCH"), found from the
// running process itself, so that neither a bare name found on the PATH nor a symbolic link
// to the program misleads it; argv0 is the fallback where the system cannot tell. Empty when
// the file lies on no drive.
std::string program_file(const char* argv0);

// For a program whose file lies on no drive (program_file is empty): opens the file name (a bare
// name) from the folder of the program's real file for reading, by its host path, so that the
// texts shipped beside the program are found whatever the drive map. A DOS handle, or minus the
// DOS error; -ERR_PATH_NOT_FOUND for a program on a drive, which opens them by its DOS path.
int open_beside_program(const char* argv0, std::string_view name);

} // namespace pc
