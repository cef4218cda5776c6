// The card kit's voice file editor, one job at a time on the DOS layer's files: joining files,
// trimming one to a stretch of seconds, measuring one. A job is started, then stepped until it
// ends, so that the workbench can show its progress and stop it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void editor_join(const std::vector<std::string>& inputs, const std::string& output);
void editor_trim(const std::string& input, const std::string& output, double from, double to);
// A trim into a file the caller has open for writing and reading (a scratch file to play).
void editor_trim_into(const std::string& input, std::int16_t handle, double from, double to);
void editor_measure(const std::string& input);

// Does the next piece of work: 1 while there is more to do, 0 once the job has ended.
std::int16_t editor_step();
// How far the job has come, in percent.
std::int16_t editor_percent();
// Ends the job that runs: what it wrote is removed.
void editor_stop();

// After the end: 1 when the job succeeded, 0 when it failed or was stopped.
std::int16_t editor_succeeded();
// 1 when the job ended because it was stopped.
std::int16_t editor_stopped();
// The message for the job's failure, naming the file concerned; "" after a success or a stop.
void editor_error_text(std::string& text);
// The length in seconds of what the job wrote (of the file it measured).
double editor_seconds();

// 1 when the file can be read and begins as a voice file does.
std::int16_t is_voice_file(const std::string& name);
