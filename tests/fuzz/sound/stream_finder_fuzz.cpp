// Any bytes searched for voice and music streams: nothing may read out of bounds or hang; the
// streams found lie in order inside the data without overlapping, each opens with the library's
// own reader on its bytes, and the same bytes behind a prefix that holds no signature give the
// same streams moved by the prefix's length, also where that puts them across the boundary
// between the finder's pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/cmf_file.h"
#include "sound/stream_finder.h"
#include "sound/voc_reader.h"

namespace {

using namespace sound;

void require(bool holds)
{
    if (!holds)
        std::abort();
}

std::vector<FoundStream> search(const std::uint8_t* data, std::size_t size)
{
    MemoryBytes memory{data, size, 0};
    StreamFinder finder;
    stream_finder_start(finder, memory_stream_with_read_at(memory), static_cast<std::int64_t>(size));
    std::vector<FoundStream> found;
    FoundStream f;
    while (stream_finder_next(finder, f))
        found.push_back(f);
    require(!finder.failed);
    return found;
}

void require_readable(const std::uint8_t* data, std::size_t size, const std::vector<FoundStream>& found)
{
    std::int64_t end = 0;
    for (const FoundStream& f : found) {
        require(f.offset >= end && f.length > 0 && f.offset + f.length <= static_cast<std::int64_t>(size));
        end = f.offset + f.length;
        const std::uint8_t* stream = data + f.offset;
        const auto length = static_cast<std::size_t>(f.length);
        if (f.kind == StreamKind::voice) {
            MemoryBytes memory{stream, length, 0};
            VocReader reader;
            require(voc_open(reader, memory_stream(memory)) == VocOpen::ok);
        } else {
            CmfHeader header;
            require(length <= cmf_largest_file && cmf_check(stream, length, header).empty());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<FoundStream> found = search(data, size);
    require_readable(data, size, found);

    // The prefix ends 0 to 63 bytes short of the boundary (for one input in 64: megabytes cost
    // time), or far before it.
    const std::size_t prefix = size > 0 && data[0] % 64 == 63 ? stream_finder_window - data[size - 1] % 64 : 5;
    std::vector<std::uint8_t> moved(prefix, 0x90);
    moved.insert(moved.end(), data, data + size);
    std::vector<FoundStream> expected = found;
    for (FoundStream& f : expected)
        f.offset += static_cast<std::int64_t>(prefix);
    require(search(moved.data(), moved.size()) == expected);
    return 0;
}
