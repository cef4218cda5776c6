// Running the voice editor's job while the workbench waits. A job that ends within a moment
// shows nothing; a longer one shows a box with its title, the file it writes, a bar of its
// progress and a Cancel button, and Esc or Cancel stop it. A failure is reported in an error
// box.
#pragma once

#include <cstdint>
#include <string>

#include "ui/records.h"

extern Dialog progress_box;

// Runs the job started last to its end; 1 when it succeeded.
std::int16_t run_editor(std::int16_t index, const char* title, const std::string& name);
// The outcome of an edit, black on green: what was done (such as "3 files joined into"), the
// file written and its length in seconds.
void edit_result_box(std::int16_t index, const char* title, const std::string& done, const std::string& name);

std::int16_t progress_box_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
