// Prints the directory the program finds itself in, as the help window looks for its texts.
#include <cstdio>

#include "controls/help_window.h"
#include "ui/application.h"
#include "ui/event_loop.h"

// The window system is linked but never started.
Dialog main_window;
void set_up_dialog_tables() {}

int main(int argc, char** argv)
{
    program_argc = argc;
    program_argv = argv;
    find_program_dir();
    std::printf("%s\n", program_dir.c_str());
    return 0;
}
