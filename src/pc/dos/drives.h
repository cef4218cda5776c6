// Drives, the current drive and each drive's current directory, over host folders.
//
// The map comes from DOSDRIVES ("C=/;D=/media/music"; a letter with an empty folder, "C=",
// takes that drive away); without it C: is the host's root folder. A: (and B:) are diskette
// drives that hold no diskette unless mapped. Every letter from A: up to the last mapped drive
// exists; one that is not mapped, or whose folder cannot be read, is "not ready".
//
// Drive numbers here are 0 = A:, 1 = B: and so on in every call; CURRENT_DRIVE stands for the
// current drive where a call takes one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::dos {

enum : int { CURRENT_DRIVE = -1 };

// Reads DOSDRIVES and takes the drive that holds the host's working directory as the current
// drive, with that folder as its current directory; the other drives start at their roots.
// Every DOS call does this by itself the first time; calling it again starts over (open
// handles stay open).
void start_dos();

// Function 19h: the current drive.
int get_current_drive();
// Function 0Eh: makes drive current when it exists (whether or not it is ready) and answers
// the number of drives either way.
int select_drive(int drive);

// Function 47h: the current directory of a drive as DOS names, without drive and without the
// leading "\" ("" at the root; "WORK\SOUNDS").
int get_current_directory(int drive, std::string& dir);
// The run time's getcwd: the current drive and directory in full ("E:\WORK", "E:\").
int get_cwd(std::string& path);
// Function 3Bh: changes the current directory of the path's drive (the current drive when it
// names none); the current drive stays as it is. The process's working directory follows the
// current drive's current directory.
int change_directory(std::string_view path);

// Function 36h: a drive's free space. Answers 0 when the drive can be read, which is how
// programs test a drive; an empty diskette drive answers -ERR_NOT_READY.
struct DiskSpace {
    std::uint16_t sectors_per_cluster = 0;
    std::uint16_t bytes_per_sector = 0;
    std::uint16_t available_clusters = 0; // capped at 65535, as DOS could count
    std::uint16_t total_clusters = 0;     // capped at 65535
    std::uint64_t available_bytes = 0;    // the true figures
    std::uint64_t total_bytes = 0;
};
int get_free_space(int drive, DiskSpace& space);

// INT 11h: the BIOS equipment word of a PC with 80-column colour text and one diskette drive
// (two when DOSDRIVES maps B:). Bits 6-7 hold the number of diskette drives minus one.
std::uint16_t bios_equipment_word();

// The critical-error hook (INT 24h). A call that needs a drive that is not ready asks the
// handler what to do: CRITICAL_RETRY looks at the drive again; any other answer makes the call
// fail with -ERR_NOT_READY (Ignore and Abort act as Fail here). Without a handler the call
// fails at once. The handler runs on the calling thread, inside the DOS call, and must make
// no DOS call itself.
enum : int { CRITICAL_IGNORE = 0, CRITICAL_RETRY = 1, CRITICAL_ABORT = 2, CRITICAL_FAIL = 3 };
struct CriticalError {
    int drive = 0;       // 0 = A:
    int error = 0;       // the DOS error number, ERR_NOT_READY
    bool writing = false;
};
using CriticalErrorHandler = int (*)(const CriticalError& error);
// Installs handler (nullptr removes it) and answers the one it replaces.
CriticalErrorHandler set_critical_error_handler(CriticalErrorHandler handler);

} // namespace pc::dos
