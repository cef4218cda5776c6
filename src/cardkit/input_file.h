// An input of a command, opened once. "-" is standard input. A regular file is read where it
// stands and can be read again from any place; standard input, a FIFO or a device is read
// through once, and where a format needs to go back, held in memory whole up to a limit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cardkit/output_file.h"
#include "sound/byte_stream.h"
#include "sound/voc_edit.h"

namespace cardkit {

// The most of a stream that cannot seek held in memory, and the largest music file or MIDI
// file read (no real one comes near).
constexpr std::size_t largest_held_input = 256u << 20;
constexpr std::size_t largest_input_file = 16u << 20;

enum class FileKind { voice, music, other };

struct InputFile {
    std::string name; // as given
    int fd = -1;
    bool regular = false;      // a regular file: it seeks, and its length is known
    std::int64_t length = -1;  // a regular file's
    std::array<std::uint8_t, 20> head{};
    std::size_t head_length = 0; // the first bytes, read when it was opened
    std::size_t head_given = 0;  // how much of the head a stream has handed on
    bool held = false;           // the whole input is in `bytes`
    std::vector<std::uint8_t> bytes;
    sound::MemoryBytes memory;

    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();
};

// Opens the input and reads its first bytes: "" or the one line that says why not
// ("cannot open NAME: reason").
std::string input_open(InputFile& in, const std::string& name);
// The same for a file already open at its start (a folder walk's), whose fd it takes over.
std::string input_adopt(InputFile& in, const std::string& name, int fd);
// The kind by the first bytes.
FileKind input_kind(const InputFile& in);
// Reads the whole input into `bytes`, up to `limit`: "" or why not.
std::string input_read_whole(InputFile& in, std::size_t limit);
// Reads the whole of an input that cannot seek into memory; a regular file stays where it is.
// "" or why not.
std::string input_hold(InputFile& in, std::size_t limit = largest_held_input);
// The input from its first byte, once, as a byte stream: a regular file or held bytes seek; any
// other input is read through, its head first.
sound::ByteStream input_stream(InputFile& in);
// Copies what is left of an input that cannot seek (from its first byte) into `spool`: "" or why
// not.
std::string input_spool(InputFile& in, const Spool& spool);
// Opens and reads the whole input, whatever it is, up to `limit`: "" or why not.
std::string read_input(const std::string& name, std::vector<std::uint8_t>& bytes, std::size_t limit = largest_input_file);

// The edit jobs' files by name: host files, with the named inputs that cannot seek (standard
// input, a FIFO) read whole first so that a job can open them as often as it needs. "" or why
// one cannot be read.
std::string hold_edit_inputs(const std::vector<std::string>& names);
sound::EditFiles edit_files();

} // namespace cardkit
