// COMMAND.COM ends on EXIT in any case of letters; the user's shell is taught the same when it
// is started as the interactive command interpreter, so that "Type EXIT to return" holds.
#pragma once

#include <string>
#include <vector>

namespace pc::dos::detail {

// What starting a shell that way takes: extra arguments and environment, and a private folder
// of start-up files that must be removed (remove_shell_setup) once the shell has ended.
struct ShellSetup {
    std::vector<std::string> arguments;   // added after the program name
    std::vector<std::string> environment; // NAME=value entries that replace or add to the environment
    std::string folder;                   // empty when nothing was written
};

// The setup for an interactive shell program (a host path); nothing for shells it does not know.
ShellSetup teach_exit(const std::string& program);
void remove_shell_setup(const ShellSetup& setup);

} // namespace pc::dos::detail
