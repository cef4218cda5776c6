// The record dialog: names the voice file to record into (a full path, shown centred in the
// dialog's top border), sets the sample rate (4000 to 11000 Hz in steps of 1000) and records.
// The File button chooses another file through the Open File dialog, asking before an existing
// file is recorded over. Only Cancel and Esc close it (result -1).
//
// Opened by run_dialog(&record_dialog); entry 1 of its control table is set by the
// application's set-up.
#pragma once

#include <cstdint>
#include <string>

#include "ui/records.h"

extern Dialog record_dialog;

// The full name of the file to record into; "untitled.voc" in the current directory at every
// opening.
extern std::string record_name;
// record_name as it was when the dialog opened.
extern std::string name_at_open;
// The sample rate of the next recording in Hz: 4000 to 11000, 8000 at every opening.
extern std::int16_t sample_rate;
// The rate as the dialog shows it: right-aligned in five characters.
extern char rate_text[8];

std::int16_t record_dialog_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);

