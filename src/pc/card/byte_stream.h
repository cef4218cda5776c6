// Where the voice driver reads a voice file from or writes a recording to. The driver itself
// works on DOS handles; the same code reads host files (cardkit) and memory (tests, fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc::card {

struct ByteStream {
    void* context = nullptr;
    // Bytes read (0 at the end of the data), negative on failure.
    std::int64_t (*read)(void* context, void* buffer, std::uint32_t count) = nullptr;
    // Bytes written (fewer than asked: the disk is full), negative on failure.
    std::int64_t (*write)(void* context, const void* buffer, std::uint32_t count) = nullptr;
    // Moves to an absolute offset; the new offset, negative on failure.
    std::int64_t (*seek)(void* context, std::int64_t offset) = nullptr;
};

// A DOS file handle of the DOS layer.
ByteStream dos_stream(int handle);
// A host file descriptor.
ByteStream host_stream(int fd);
// True when two host paths lead to one existing file.
bool same_host_file(const std::string& a, const std::string& b);

// Bytes in memory, read only.
struct MemoryBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};
ByteStream memory_stream(MemoryBytes& bytes);

} // namespace pc::card
