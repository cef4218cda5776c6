#include "controls/line_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "pc/dos/files.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where the line feeds are among the 64 bytes at p: bit i is set when byte i is one. Finding
// them 64 at a time, rather than one line at a time, is what makes indexing about as fast as
// reading the file.
std::uint64_t feeds_in(const char* p)
{
    std::uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    for (int k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto found = static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
        mask |= static_cast<std::uint64_t>(found) << (16 * k);
    }
#else
    for (int i = 0; i < 64; ++i)
        mask |= static_cast<std::uint64_t>(p[i] == '\n') << i;
#endif
    return mask;
}

// Ends the current line with the line feed at offset feed; the bytes before it first make as
// many 255-byte lines as they fill.
void end_line_at(LineIndex& index, std::uint64_t feed)
{
    while (feed - index.line_start >= MAX_LINE_LENGTH)
        add_line(index, MAX_LINE_LENGTH);
    add_line(index, feed + 1 - index.line_start);
}

} // namespace

void index_bytes(LineIndex& index, const char* data, std::size_t size)
{
    const std::uint64_t begin = index.scanned;
    std::size_t at = 0;
    for (; at + 64 <= size; at += 64)
        for (std::uint64_t feeds = feeds_in(data + at); feeds != 0; feeds &= feeds - 1)
            end_line_at(index, begin + at + static_cast<unsigned>(std::countr_zero(feeds)));
    for (; at < size; ++at)
        if (data[at] == '\n')
            end_line_at(index, begin + at);
    index.scanned = begin + size;
    while (index.scanned - index.line_start >= MAX_LINE_LENGTH)
        add_line(index, MAX_LINE_LENGTH);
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

std::string displayed_line(std::string_view line)
{
    std::string shown;
    for (const char c : line) {
        if (shown.size() >= MAX_LINE_LENGTH)
            break;
        if (c == '\t')
            shown.append(std::min<std::size_t>(4 - shown.size() % 4, MAX_LINE_LENGTH - shown.size()), ' ');
        else
            shown += c == '\0' ? ' ' : c;
    }
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n'))
        shown.pop_back();
    return shown;
}
