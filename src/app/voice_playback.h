// Playing one voice file through the card's digital sound channel: the card check, the voice
// driver's start, the Stop/Pause/Continue box while it plays, and the tidying up afterwards.
#pragma once

#include <cstdint>
#include <string>

// The DOS handle of the voice file being played.
extern std::int16_t play_handle;

// Starts the output of the voice file name. text comes back empty when the voice is playing,
// otherwise it holds the message to show, and nothing is left open or initialised.
void start_voice_output(const std::string& name, std::string& text);
// The same for a voice file already open for reading at its start (a scratch file); the
// handle is closed when the start fails, or by voice_play_box after the voice.
void start_voice_output_from(std::int16_t handle, std::string& text);
// After a start that left its text empty: shows the Stop/Pause/Continue box until the voice
// has ended or was stopped, reports a driver error in a box of its own, then closes the file
// and ends the driver. index is the caller's, for the boxes.
void voice_play_box(std::int16_t index);
// The message for the voice driver's last error code.
void voice_error_text(std::string& text);
// Waits until the voice driver has let go of the file: its status word reads 0.
void wait_for_voice_end();
// The Stop/Pause/Continue box with text while a voice plays or records; returns once the voice
// process has ended, after showing a driver error under error_title if there was one.
void voice_box(std::int16_t index, const char* text, const char* error_title);
