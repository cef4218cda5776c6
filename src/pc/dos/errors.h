// DOS error numbers. Every DOS call answers like its INT 21h counterpart: a value >= 0 on
// success, minus one of these numbers on failure.
#pragma once

namespace pc::dos {

enum : int {
    ERR_INVALID_FUNCTION = 1,    // also: an invalid seek origin or position
    ERR_FILE_NOT_FOUND = 2,
    ERR_PATH_NOT_FOUND = 3,      // a directory on the way is missing, or the name is not valid
    ERR_TOO_MANY_OPEN_FILES = 4,
    ERR_ACCESS_DENIED = 5,       // also: a directory, FIFO or device where a file is expected
    ERR_INVALID_HANDLE = 6,
    ERR_INVALID_ACCESS = 12,
    ERR_INVALID_DRIVE = 15,      // a drive letter beyond the last drive
    ERR_NOT_SAME_DEVICE = 17,    // a rename from one drive to another
    ERR_NO_MORE_FILES = 18,      // find first or find next matched nothing (more)
    ERR_NOT_READY = 21,          // the drive holds no medium (an empty diskette drive) or cannot be read
    ERR_WRITE_FAULT = 29,
    ERR_READ_FAULT = 30,
};

} // namespace pc::dos
