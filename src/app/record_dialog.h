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

// Ids of the dialog's controls.
enum : std::int16_t {
    RECORD_RECORD_ID = 1,
    RECORD_UP_ID = 2,
    RECORD_DOWN_ID = 3,
    RECORD_HELP_ID = 4,
    RECORD_FILE_ID = 15,
    RECORD_CANCEL_ID = 26,
    RECORD_TITLE_ID = 40,
    RECORD_RATE_ID = 43,
};

std::int16_t record_dialog_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);

// Shows record_name centred in the top border.
void show_record_name();
// Moves the rate by steps of 1000 Hz within 4000 to 11000 and shows it.
void step_sample_rate(std::int16_t steps);
// Chooses the file to record into through the Open File dialog; an existing file is recorded
// over only when the user does not answer No.
void choose_record_file(std::int16_t index);
