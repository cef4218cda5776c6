// The cardkit tool's commands. Each returns the process's exit status; failures print one line
// on stderr.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace cardkit {

int fail(const std::string& message); // prints "cardkit: message", returns 1

// Set once Ctrl-C, SIGTERM or SIGHUP has come after catch_interrupts(): a command that plays,
// records or edits then stops as it would on Esc, leaving a complete file or none.
extern volatile std::sig_atomic_t interrupted;
void catch_interrupts();

int status_command();
int play_command(const std::string& file);
int record_command(const std::string& file, int rate, double seconds);

struct RenderOptions {
    std::string input;
    std::string output;
    int rate = 44100;
    bool native = false;
    std::string oplog;
};
int render_command(const RenderOptions& options);

// Voice file editing; an existing output is written over only with force.
int join_command(const std::string& output, const std::vector<std::string>& inputs, bool force);
int trim_command(const std::string& input, const std::string& output, double from, double to, bool force);
// encode IN OUT.voc --codec C [--rate HZ] [--channels 1|2] [--force]: the arguments after "encode".
int encode_command(const std::vector<std::string>& args);
// Music files to and from standard MIDI files: the arguments after "export" or "import".
int export_command(const std::vector<std::string>& args);
int import_command(const std::vector<std::string>& args);

// cardkit info [--json] FILE...: what the voice and music files hold.
int info_command(const std::vector<std::string>& files, bool json);

// The kind of file by its first bytes.
enum class FileKind { voice, music, other, unreadable };
FileKind file_kind(const std::string& file);

} // namespace cardkit
