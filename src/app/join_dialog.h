// The join dialog: built like the play dialog, it collects voice files into a list in the
// order of adding (each shown with its number) and joins them into one new voice file, one
// after the other. Join asks for the file to write through the Open File dialog, writes it and
// reports the number of files and the length. Cancel and Esc close the dialog.
//
// Opened by run_dialog(&join_dialog); entry 1 of its control table is set by the application's
// set-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/records.h"

extern Dialog join_dialog;

// The files to join, full names, in the order of adding; kept between openings.
extern std::vector<std::string> join_files;

// The most files one join takes.
constexpr std::size_t join_files_size = 99;

std::int16_t join_dialog_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
