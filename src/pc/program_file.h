// The program's own file, as DOS 3 and later tell a program where it was loaded from.
#pragma once

#include <string>

namespace pc {

// The full DOS path of the running program's file ("C:\TOOLS\VOXBENCH"), found from the
// running process itself, so that neither a bare name found on the PATH nor a symbolic link
// to the program misleads it; argv0 is the fallback where the system cannot tell. Empty when
// the file lies on no drive.
std::string program_file(const char* argv0);

} // namespace pc
