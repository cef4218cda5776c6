// Recording a voice file from the card's input at the record dialog's sample_rate: the card is
// checked, the voice driver started, the file created and the input started; a
// Stop/Pause/Continue box shows until the recording ends, then the file is closed and the
// driver ended.
#pragma once

#include <cstdint>
#include <string>

// The DOS handle of the file being recorded.
extern std::int16_t record_handle;

// Starts recording into the file name, which replaces an existing file of that name once the
// input runs. Leaves text empty when the input runs; otherwise text says why it could not
// start, nothing is left open or started, and the disk is as it was.
void start_voice_input(const std::string& name, std::string& text);

// Shows the "Recording Voice" box with Stop, Pause and Continue until the recording ends, then
// reports a driver error if there was one, closes the file and ends the driver. Call it only
// after start_voice_input left its text empty. index is the calling dialog's.
void voice_record_box(std::int16_t index);
