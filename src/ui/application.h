// What the window system takes from the application: the main window, opened at start-up, whose
// result ends the program, the set-up that completes the static dialog tables, and the answer
// to the command line.
#pragma once

#include "ui/records.h"

extern Dialog main_window;
void set_up_dialog_tables();
// Asked before anything else: -1 to start, otherwise the exit status of a program that has
// answered its command line (--help, --version) or refused it, without touching the screen.
int answer_command_line(int argc, char** argv);
