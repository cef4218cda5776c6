// DOS services over the host file system: drives, DOS paths, files, directory search and the
// command interpreter. Calls answer like their INT 21h counterparts: a value >= 0 on success,
// minus the DOS error number on failure. Every call is safe to make from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::dos {

// DOS error numbers (the subset the program meets).
enum : int {
    ERR_INVALID_FUNCTION = 1,
    ERR_FILE_NOT_FOUND = 2,
    ERR_PATH_NOT_FOUND = 3,
    ERR_TOO_MANY_OPEN_FILES = 4,
    ERR_ACCESS_DENIED = 5,
    ERR_INVALID_HANDLE = 6,
    ERR_INVALID_ACCESS = 12,
    ERR_INVALID_DRIVE = 15,
    ERR_NO_MORE_FILES = 18,
    ERR_NOT_READY = 21,
    ERR_WRITE_FAULT = 29,
    ERR_READ_FAULT = 30,
};

enum : std::uint8_t { ACCESS_READ = 0, ACCESS_WRITE = 1, ACCESS_READ_WRITE = 2 };
enum : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

// Files (functions 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h). Handles are small integers >= 5.
int create_file(std::string_view path, std::uint16_t attributes = 0);
int open_file(std::string_view path, std::uint8_t access);
int close_file(int handle);
std::int64_t read_file(int handle, void* buffer, std::uint32_t count);
std::int64_t write_file(int handle, const void* buffer, std::uint32_t count);
std::int64_t seek_file(int handle, std::int64_t offset, int whence);

} // namespace pc::dos
