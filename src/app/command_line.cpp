// The workbench's command line: it takes no arguments to run; --help and --version are answered
// on standard output before the terminal is touched, anything else is refused on standard error.
#include <cstdio>
#include <cstring>

#include "app/main_window.h"
#include "ui/application.h"

namespace {

// Negative, so it cannot be confused with the exit statuses 0 and 2 that answer_command_line also
// returns.
constexpr int start_workbench = -1;
// The same 2 that help_text gives for a wrong argument; change both together.
constexpr int refused = 2;

constexpr char help_text[] =
    "Usage: voxbench [--help | --version]\n"
    "\n"
    "Sonatrix V1, a full-screen sound workbench for the terminal: plays Creative Voice\n"
    "Files (.voc) and Creative Music Files (.cmf), records voice files, shows the sound\n"
    "card's status and opens a shell (the DOS Gateway).\n"
    "\n"
    "Keys in the main window:\n"
    "  Alt+P  play files                  Alt+R  record a voice file\n"
    "  Alt+S  card status                 Alt+A  About box\n"
    "  Alt+G  DOS Gateway (EXIT returns)  F1     help\n"
    "  Home   the File menu               Esc    exit, after a question\n"
    "In dialogs: Tab and Shift-Tab move, Enter or Space presses, Esc leaves. The mouse\n"
    "works wherever the terminal reports it.\n"
    "\n"
    "Environment:\n"
    "  DOSDRIVES        the drive map, for example C=/;D=/media/music (default C=/)\n"
    "  COMSPEC, SHELL   the command interpreter of the DOS Gateway\n"
    "  BLASTER          the sound card's port and interrupt (default A220 I7)\n"
    "  SDL_AUDIODRIVER  the audio driver: dummy is silent, disk writes to a file\n"
    "  VOXBENCH_DAC     card: voice files as the card's DAC made them (each sample\n"
    "                   held at the card's rate); clean (the default): band-limited\n"
    "  COLORTERM        truecolor or 24bit for the exact PC colours\n"
    "  TERM             a terminal of 256 colours (terminfo's colors, or a name with\n"
    "                   256color): the palette's fixed colours nearest the PC's;\n"
    "                   otherwise the 16 colours of the terminal's theme\n"
    "  NO_COLOR         set and not empty: a monochrome screen\n"
    "\n"
    "Exit status: 1 after Esc and Yes, 99 after File, Exit, 2 when the terminal is\n"
    "smaller than 80 x 25 or an argument is wrong.\n"
    "\n"
    "The manual: man voxbench\n";

} // namespace

// Returns start_workbench when there is nothing to answer, 0 once the help or version is printed,
// and refused after one message on standard error. Options are matched whole and in lower case, so
// "-h" or "--Help" is refused.
int answer_command_line(int argc, char** argv)
{
    // Also covers an argc of 0, so argv[1] is read only when it holds an argument.
    if (argc < 2)
        return start_workbench;
    const char* first = argv[1];
    // An option counts only when it stands alone: "--help x" has argc 3, passes both tests and is
    // refused below.
    if (argc == 2 && std::strcmp(first, "--help") == 0) {
        std::fputs(help_text, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(first, "--version") == 0) {
        // The loop takes its length from the array bound of 3 in main_window.h, and printf adds
        // the line ends.
        for (const char* line : about_lines)
            std::printf("%s\n", line);
        return 0;
    }
    // A known option gets this far only with something after it, so argc is at least 3 and argv[2]
    // exists. "--version x" therefore reports x, while "x --version" reports x as the first
    // argument.
    const bool first_known = std::strcmp(first, "--help") == 0 || std::strcmp(first, "--version") == 0;
    std::fprintf(stderr, "voxbench: unexpected argument '%s'; see voxbench --help\n", first_known ? argv[2] : first);
    return refused;
}
