#include "controls/line_index.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pc/dos/files.h"

namespace {

void add_line(LineIndex& index, std::uint64_t length)
{
    const auto slot = static_cast<std::size_t>(index.line_count % LINES_PER_BLOCK);
    if (slot == 0) {
        index.blocks.push_back(std::make_unique<LineBlock>());
        index.blocks.back()->start = index.line_start;
    }
    index.blocks.back()->lengths[slot] = static_cast<std::uint8_t>(length);
    ++index.line_count;
    index.line_start += length;
}

} // namespace

void index_bytes(LineIndex& index, const char* data, std::size_t size)
{
    const std::uint64_t begin = index.scanned;
    const std::uint64_t end = begin + size;
    for (;;) {
        // The bytes of the current line before this chunk held no line feed.
        const std::uint64_t from = std::max(index.line_start, begin);
        const std::uint64_t limit = index.line_start + MAX_LINE_LENGTH;
        const std::uint64_t to = std::min(limit, end);
        if (from >= to) // the chunk is used up
            break;
        const void* found = std::memchr(data + (from - begin), '\n', to - from);
        if (found != nullptr) {
            const auto at = begin + static_cast<std::uint64_t>(static_cast<const char*>(found) - data);
            add_line(index, at + 1 - index.line_start);
        } else if (limit <= end) {
            add_line(index, MAX_LINE_LENGTH);
        } else {
            break;
        }
    }
    index.scanned = end;
}

void finish_index(LineIndex& index)
{
    if (index.line_start < index.scanned)
        add_line(index, index.scanned - index.line_start);
}

void index_file(LineIndex& index, int handle)
{
    // Large enough to make the reads cheap, small enough to stay in the cache while it is scanned.
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const std::int64_t got = pc::dos::read_file(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
        if (got <= 0)
            break;
        index_bytes(index, buffer.data(), static_cast<std::size_t>(got));
    }
    finish_index(index);
}

std::uint64_t line_offset(const LineIndex& index, std::int64_t k)
{
    if (k <= 0 || index.blocks.empty())
        return 0;
    auto block = static_cast<std::size_t>(k / LINES_PER_BLOCK);
    auto slot = static_cast<std::size_t>(k % LINES_PER_BLOCK);
    if (block >= index.blocks.size()) { // the end of a text whose last block is full
        block = index.blocks.size() - 1;
        slot = LINES_PER_BLOCK;
    }
    const LineBlock& b = *index.blocks[block];
    std::uint64_t offset = b.start;
    for (std::size_t i = 0; i < slot; ++i)
        offset += b.lengths[i];
    return offset;
}
