// Files by handle (functions 3Ch, 3Dh, 3Eh, 3Fh, 40h, 42h) over DOS paths. Every call is safe
// from any thread: the card kit streams voice files through these handles from its audio thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::dos {

enum : std::uint8_t { ACCESS_READ = 0, ACCESS_WRITE = 1, ACCESS_READ_WRITE = 2 };
enum : int { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

// Attribute bits of a directory entry. On the host: a file we may not write is read-only, a
// dot-name is hidden, anything that is neither file nor directory (FIFO, socket, device) is a
// system entry, a file carries the archive bit and a plain directory exactly ATTR_DIRECTORY.
enum : std::uint8_t {
    ATTR_READ_ONLY = 0x01,
    ATTR_HIDDEN = 0x02,
    ATTR_SYSTEM = 0x04,
    ATTR_VOLUME = 0x08,
    ATTR_DIRECTORY = 0x10,
    ATTR_ARCHIVE = 0x20,
};

// Handles are small integers >= 5 (0 to 4 are DOS's standard devices, not handed out here).
// Only regular files are opened: a directory, FIFO or device fails with ERR_ACCESS_DENIED at
// once, without waiting for a writer or a reader.

// Creates a file, or empties an existing one, and opens it for reading and writing. A new file
// gets the name as typed. attributes: ATTR_READ_ONLY makes the new file read-only; the other
// file bits are accepted and ignored; ATTR_VOLUME or ATTR_DIRECTORY fail with ERR_ACCESS_DENIED.
int create_file(std::string_view path, std::uint16_t attributes = 0);
// Opens an existing file. access: ACCESS_READ, ACCESS_WRITE or ACCESS_READ_WRITE in its low
// three bits (DOS's sharing bits above them are ignored).
int open_file(std::string_view path, std::uint8_t access);
// Opens an existing file by its host path, as open_file does: for the files that the PC itself
// keeps outside every drive (a program's own texts beside its file).
int open_host_file(const std::string& host, std::uint8_t access);
int close_file(int handle);
// Reads up to count bytes; answers the number read, 0 at the end of the file.
std::int64_t read_file(int handle, void* buffer, std::uint32_t count);
// Writes count bytes; answers the number written, fewer when the disk is full. Unlike DOS, a
// count of 0 writes nothing and leaves the file's length alone.
std::int64_t write_file(int handle, const void* buffer, std::uint32_t count);
// Moves the file position; answers the new position from the start of the file.
std::int64_t seek_file(int handle, std::int64_t offset, int whence);
// The file's length in bytes; the position stays where it is.
std::int64_t file_length(int handle);

// Function 41h: deletes a file; a directory or a read-only file fails with ERR_ACCESS_DENIED.
int delete_file(std::string_view path);
// Function 56h: renames a file, also into another directory of its drive (another drive fails
// with ERR_NOT_SAME_DEVICE). An existing `to` fails with ERR_ACCESS_DENIED, unless replace is
// set: then, unlike DOS, the file takes the place of `to` in one step, so that one of the two
// is there at every moment.
int rename_file(std::string_view from, std::string_view to, bool replace = false);
// Function 5Ah: creates a new file of a name of its own in the directory dir (empty: the current
// one) and opens it for reading and writing; path receives its full DOS name.
int create_unique_file(std::string_view dir, std::string& path);
// The same for a file that is not complete yet and takes its place by rename_file once it is
// (the new file of an edit or of a recording): should a signal end the program before the file
// is renamed or deleted, remove_unfinished_files takes it away.
int create_unfinished_file(std::string_view dir, std::string& path);
// Removes the unfinished files. Safe in a signal handler, for the one that ends the program.
void remove_unfinished_files();
// A scratch file of no name, open for reading and writing, that is gone once it is closed. DOS
// has none (a program made a file in its TEMP directory and deleted it afterwards); this one
// lives in the host's temporary folder and cannot be left behind.
int create_scratch_file();

} // namespace pc::dos
