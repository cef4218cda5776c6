// What the window system takes from the application: the main window, opened at start-up, whose
// result ends the program, and the set-up that completes the static dialog tables.
#pragma once

#include "ui/records.h"

extern Dialog main_window;
void set_up_dialog_tables();
