// Driving real programs in a real terminal: a private tmux server per session.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test {

struct Tmux {
    std::string socket; // private server (-L)
    std::string target = "main";
};

// Starts a plain shell in a detached session of the given size, with extra environment
// variables, in the given working folder. Its TERM is screen (eight colours) on every tmux.
Tmux tmux_start(int cols, int rows, const std::vector<std::pair<std::string, std::string>>& env = {},
                const std::string& folder = "");
void tmux_stop(Tmux& t);

// Types a line into the shell and presses Enter.
void tmux_line(const Tmux& t, const std::string& line);
// Presses keys by tmux's names (Escape, Tab, BTab, Enter, Down, F1, M-a, ...).
void tmux_keys(const Tmux& t, const std::vector<std::string>& keys);
// Sends bytes to the program exactly as given (escape sequences, mouse reports).
void tmux_bytes(const Tmux& t, const std::string& bytes);

// Pastes text into the pane as the terminal pastes it: all at once.
void tmux_paste(const Tmux& t, const std::string& text);

std::string tmux_screen(const Tmux& t, bool with_colours = false);
// Waits until the screen shows text (up to timeout_ms); true when it did.
bool tmux_wait_for(const Tmux& t, const std::string& text, int timeout_ms = 5000);
bool tmux_wait_gone(const Tmux& t, const std::string& text, int timeout_ms = 5000);
// A tmux format about the pane, e.g. "#{alternate_on}".
std::string tmux_format(const Tmux& t, const std::string& format);

} // namespace test

namespace test {

// A cell's colours as a screen capture shows them: ANSI palette indexes (-1 for the default).
struct CellColours {
    int fg = -1;
    int bg = -1;
};
// The colours of every column of one captured row (from tmux_screen(t, true)).
std::vector<CellColours> row_colours(const std::string& captured_with_colours, int row);
// The pid of the program started last from the shell in the pane, or 0.
int tmux_child_pid(const Tmux& t);

} // namespace test

namespace test {

// Starts build/voxbench from the pane's shell (which prints "exit status N" after it) and waits
// until the start-up card search is over; false when the workbench did not come up.
bool tmux_start_workbench(const Tmux& t);
// Esc, then Yes in the "Exit to DOS?" box: false unless the workbench ended with status 1.
bool tmux_quit_workbench(const Tmux& t);
// Ends the workbench by a signal: Ctrl-C typed for SIGINT, any other sent to its process.
// False unless it died of that signal (the shell reports 128 + the signal's number).
bool tmux_end_workbench_by(const Tmux& t, int signal);

} // namespace test

namespace test {

// A left-button press and release at a cell (0-based), as SGR mouse reports.
std::string sgr_click(int col, int row);
// Where text stands on a captured screen: its column (counted in characters, not UTF-8 bytes)
// and row, or -1, -1.
std::pair<int, int> find_on_screen(const std::string& screen, const std::string& text);
// Rows first to last (inclusive) of a captured screen.
std::string screen_rows(const std::string& screen, int first, int last);

} // namespace test
