// Where a command's output goes, written so that nothing is lost on the way:
// - a regular file (or a new one) is written under a temporary name in its folder and renamed
//   into place when complete, so that a failed or stopped run leaves no new or partial file;
//   a symbolic link is followed, its target replaced and the link kept;
// - standard output ("-"), a device, a FIFO or a socket is written straight through; where the
//   writer must go back (a voice file's lengths are written last), through an unnamed spool file
//   that is copied to it once complete;
// - an output that is one of the command's inputs is refused;
// - a recording is written in place (see OutputAccess::in_place).
// Ctrl-C, SIGTERM and SIGHUP remove the temporary files and end the process as the signal does.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cardkit {

struct OutputFile {
    std::string name;        // as given, for messages
    std::string target;      // the file written: the name with its links followed
    bool through = false;    // written straight through to `destination`
    bool existed = false;    // the target was a regular file: it is replaced
    bool in_place = false;   // written at the target itself
    bool replace = false;    // a target that appeared meanwhile may be replaced too
    unsigned mode = 0666;    // the finished file's permissions
    int fd = -1;             // what the command writes: the temporary file, the spool or the destination
    int destination = -1;    // the destination written through (standard output, a device, a FIFO)
    std::int64_t start = 0;  // where the output begins in `fd`
    int slot = -1;           // the temporary file's place in the list the signal handler removes
    std::string temporary;
    bool done = false;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file unless it was put in place
};

enum class OutputAccess {
    forward,  // written from start to end
    seek,     // written out of order, and read back
    in_place, // a recording: written where it goes as it goes, so that whatever ends the process,
              // what was recorded is there; only a new file is removed on failure
};

// Checks the destination and opens what is written: "" or the one line that says why not.
// `force`: an existing regular file may be replaced. The output must be none of `inputs`.
std::string output_open(OutputFile& out, const std::string& name, bool force, const std::vector<std::string>& inputs,
                        OutputAccess access = OutputAccess::forward);
// Writes all of `size` bytes: "" or "cannot write NAME: reason".
std::string output_write(OutputFile& out, const void* data, std::size_t size);
// True when bytes already written can be written again in their place (a regular file not
// opened for appending).
bool output_rewritable(const OutputFile& out);
// Puts the complete output in place: "" or why it could not be.
std::string output_finish(OutputFile& out);
// "cannot write NAME: " and the reason errno gives.
std::string output_failure(const OutputFile& out);

// A file of no name in TMPDIR (or /tmp), open for reading and writing, which goes when it is
// closed; -1 (errno says why) when none can be made.
int spool_file();

// A spool file, closed (and so gone) with its holder.
struct Spool {
    int fd = spool_file();
    Spool() = default;
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;
    ~Spool();
};

// Set while a progress line shows on the terminal, for the signal handler to clear it.
extern volatile std::sig_atomic_t output_progress_shown;
// What the signal handler says as the process ends (a line, set before any output is opened).
extern const char* volatile output_stop_message;

} // namespace cardkit
