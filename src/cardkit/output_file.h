// A new file written under a temporary name in its folder and renamed into place when complete,
// so that a failed or stopped run leaves no partial file behind. Ctrl-C, SIGTERM and SIGHUP
// remove the temporary file and end the process as the signal does.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cardkit {

struct OutputFile {
    std::string path;      // where it goes
    std::string temporary; // where it is written
    int fd = -1;
    bool done = false;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file unless it was put in place
};

// "" when `path` may be written: it does not exist, or `force` replaces it. Else the refusal.
std::string output_refusal(const std::string& path, bool force);

// Catches the stop signals and creates the temporary file beside `out.path`. False (errno says
// why) when it cannot.
bool output_create(OutputFile& out);
// Writes all of `size` bytes. False (errno says why) when they do not all go.
bool output_write(OutputFile& out, const void* data, std::size_t size);
// Gives the finished file its name: without `force`, never over a file that appeared meanwhile
// (where the file system cannot promise that, a last look has to do). False (errno says why)
// when it cannot.
bool output_put_in_place(OutputFile& out, bool force);

// Set while a progress line shows on the terminal, for the signal handler to clear it.
extern volatile std::sig_atomic_t output_progress_shown;

} // namespace cardkit
