// The command interpreter, as the run time's system() reached it.
//
// "X:" makes drive X current, and "cd" / "chdir" (also "cd\..." and "cd..") change a drive's
// current directory; both act on this program, and "cd" alone (or "cd X:") prints the current
// directory. "command" starts the user's interactive shell: the program COMSPEC names, else
// SHELL, else /bin/sh, with any further words as its arguments. Any other line is split into
// words (split_command_line) and the program named by the first word is started directly with
// them: a name with a drive or "\" or "/" is a DOS path, a bare name is looked for in the
// current DOS directory (without regard to case), then in the folders of PATH. The child runs
// in the current DOS directory; no shell ever reads the line, so no character in it has a
// meaning beyond separating and grouping words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

// Runs a command line and waits for it; while a child runs, this program ignores SIGINT and
// SIGQUIT (the child gets them) as system() does. Answers the child's exit status (128 plus
// the signal number when a signal ended it), with errno 0; 1 when "X:" or "cd" fails (no
// message is printed); 0 for an empty line; and -1 with errno set when the program could not
// be started: ENOENT (not found), EACCES (not executable), ENOEXEC, E2BIG, ENOMEM.
int run_command(std::string_view command_line);

// Words are separated by blanks and tabs; a double-quoted stretch belongs to one word, blanks
// and all, and inside it "" stands for one ". No other character is special.
std::vector<std::string> split_command_line(std::string_view line);
// The word as split_command_line reads it back: quoted when it is empty or holds a blank, a
// tab or a ".
std::string quote_command_word(std::string_view word);

// The run time's text for an errno value, as a program shows it after a failed run:
// "No such file or directory", "Arg list too long", "Exec format error", "Not enough core",
// "Permission denied", otherwise the host's text.
std::string run_time_error_text(int error);

} // namespace pc::dos
