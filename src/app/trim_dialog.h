// Trimming a voice file: Trim File chooses the file through the Open File dialog, measures it
// and opens the trim dialog, which shows the file's name in its top border and its length,
// and takes the stretch to keep in two fields, From and To (seconds with up to two decimals).
// Play plays only that stretch; Trim writes it into a new file (TRIMMED.VOC in the file's
// directory is offered) and reports the length. The file trimmed is never changed. Only
// Cancel and Esc close the dialog.
#pragma once

#include <cstdint>
#include <string>

#include "ui/records.h"

extern Dialog trim_dialog;

// The file being trimmed (a full name) and its length in seconds.
extern std::string trim_input;
extern double trim_length;

// The Trim File command: chooses the file, then runs the trim dialog on it.
void trim_file(std::int16_t index);

// A time typed into From or To: digits with an optional point and up to two decimals, blanks
// around them allowed. False for any other text.
bool parse_seconds(const std::string& text, double& seconds);

std::int16_t trim_dialog_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
