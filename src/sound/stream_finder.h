// Finds voice and music streams inside any bytes: game containers, sound banks, programs. The
// search looks for the two signatures ("Creative Voice File" and 0x1A, "CTMF") at memory speed in
// a window read in large pieces; where one matches, the header is checked and the stream walked
// to its end. A stream's own bytes are not searched again; a candidate that fails is passed over
// and the search goes on from its next byte.
//
// A voice stream: the header with the check word that belongs to its version (the player does
// not ask for it; among other bytes it tells a header from text that happens to match), at least
// one whole block after it (a header alone, as a program that writes voice files holds one, is no
// stream), then the blocks walked by their headers alone, as voc_info walks a file. It ends after
// its terminator, or where a byte starts no block (the player stops there). The end of the data,
// or a block that claims more bytes than follow, ends it at the last whole block, cut.
//
// A music stream: "CTMF", version 1.0, 1.1 or 0xFFFF, a header that cmf_check accepts on the
// stream's bytes (the instrument and music blocks inside the stream), then the music block walked
// event by event as the sequencer reads it, up to its end-of-track event and that event's length
// byte (0) where it follows. At least one whole event. The end of the data ends it at the last
// whole event, cut; so does the limit: a stream is at most cmf_largest_file bytes, the longest
// music file the workbench loads, and music that runs past that is cut there. Music without its
// end-of-track event reads on through whatever follows as events (data bytes with no status to
// run on are passed over, as the sequencer passes over them) until one is cut short: the stream
// takes in all that its walk read, so that the work stays in step with the data.
//
// The data comes through a ByteStream with read_at and a known length, as src/pc/ makes one of a
// host file (pread) and memory_stream_with_read_at one of bytes in memory: the source the rest of
// the library reads, through which voc_info walks a voice stream as a file of its own. Memory
// stays at the window (2 MiB, which holds a music stream whole) whatever the size of the data; a
// voice stream of any length costs the reads of its block headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/byte_stream.h"

namespace sound {

enum class StreamKind : std::uint8_t { voice, music };

struct FoundStream {
    StreamKind kind = StreamKind::voice;
    std::int64_t offset = 0; // of its header, in the data
    std::int64_t length = 0; // from its header to its end
    bool cut = false;        // the data or the music limit ends it before its end
    bool operator==(const FoundStream&) const = default;
};

// The size of the pieces the data is read in.
inline constexpr std::size_t stream_finder_window = std::size_t{2} << 20;

struct StreamFinder {
    ByteStream in;
    std::int64_t length = 0;
    std::int64_t search_at = 0; // where the next stream may start
    // A read failed, or the data ended before its length: the search has stopped.
    bool failed = false;
    // The data from window_at on, window_len bytes of it.
    std::vector<std::uint8_t> window;
    std::int64_t window_at = 0;
    std::size_t window_len = 0;
};

// Starts a search of `length` bytes of `in`, which must have read_at (else the finder fails).
void stream_finder_start(StreamFinder& finder, ByteStream in, std::int64_t length);
// The next stream; false when there is none (`failed` says whether the search was cut short).
bool stream_finder_next(StreamFinder& finder, FoundStream& found);

} // namespace sound
