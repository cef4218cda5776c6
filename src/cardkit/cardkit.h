// The cardkit tool's commands. Each takes its command line, read by parse_arguments, and returns
// the process's exit status; failures print one line on stderr.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "cardkit/command_line.h"
#include "pc/card/resampler.h"

namespace cardkit {

int fail(const std::string& message); // prints "cardkit: message", returns 1

// --dac clean|card: false for any other word.
bool dac_mode(const std::string& word, pc::card::DacMode& dac);

// Set once Ctrl-C, SIGTERM or SIGHUP has come after catch_interrupts(): a command that plays,
// records or edits then stops as it would on Esc, leaving a complete file or none.
extern volatile std::sig_atomic_t interrupted;
void catch_interrupts();

int status_command(const Arguments& args);
int play_command(const Arguments& args);
int record_command(const Arguments& args);
int render_command(const Arguments& args);
int join_command(const Arguments& args);
int trim_command(const Arguments& args);
int encode_command(const Arguments& args);
int info_command(const Arguments& args);
int extract_command(const Arguments& args);
int export_command(const Arguments& args);
int import_command(const Arguments& args);

} // namespace cardkit
