// Where the sound-file library reads a file from and writes one to: a byte source and sink with
// a position. The library knows no files of its own; src/pc/ makes streams of DOS handles (the
// workbench, the voice driver) and of host files (cardkit), and memory_stream reads bytes in
// memory (tests, fuzzing).
#pragma once

#include <cstddef>
#include <cstdint>

namespace sound {

struct ByteStream {
    void* context = nullptr;
    // Bytes read (0 at the end of the data), negative on failure.
    std::int64_t (*read)(void* context, void* buffer, std::uint32_t count) = nullptr;
    // Bytes written (fewer than asked: the disk is full), negative on failure.
    std::int64_t (*write)(void* context, const void* buffer, std::uint32_t count) = nullptr;
    // Moves to an absolute offset; the new offset, negative on failure.
    std::int64_t (*seek)(void* context, std::int64_t offset) = nullptr;
    // Where a stream has it: reads at an absolute offset in one step, the position left as it
    // was; bytes read (0 at the end of the data), negative on failure.
    std::int64_t (*read_at)(void* context, void* buffer, std::uint32_t count, std::int64_t offset) = nullptr;
};

// How a write through a stream failed, as the writers report it: the stream answered an error
// to a write or to a seek, or it took fewer bytes than asked (the disk is full).
enum WriteError : std::uint16_t { WRITE_OK = 0, WRITE_FAILED = 1, WRITE_SEEK_FAILED = 2, WRITE_DISK_FULL = 3 };

// Bytes in memory, read only.
struct MemoryBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};
ByteStream memory_stream(MemoryBytes& bytes);
// The same with read_at as well, for readers that jump about (the stream finder).
ByteStream memory_stream_with_read_at(MemoryBytes& bytes);

// The bytes of a stream with read_at from `origin` on, as a stream of their own (read_at only).
struct StreamView {
    ByteStream in;
    std::int64_t origin = 0;
};
ByteStream view_stream(StreamView& view);

} // namespace sound
