#include "sound/stream_finder.h"

#include <algorithm>
#include <cstring>

#include "sound/cmf_file.h"
#include "sound/midi_track.h"
#include "sound/voc_info.h"
#include "sound/voc_reader.h"

namespace sound {

namespace {

constexpr std::size_t music_limit = cmf_largest_file;
static_assert(music_limit <= stream_finder_window);

// Both signatures start with this byte; the longer one decides how many bytes a window keeps
// over for the next, so that a signature split between two pieces is still seen.
constexpr int lead_byte = 'C';
constexpr char music_signature[] = "CTMF";
constexpr std::size_t music_signature_size = 4;
constexpr std::size_t longest_signature = voc_signature_size;

// Makes the window hold the data from `at` on, at least `count` bytes of it where the data has
// them; answers how many it holds from `at` on. What it held from `at` on is kept, the rest read
// in one large piece.
std::size_t hold(StreamFinder& f, std::int64_t at, std::size_t count)
{
    const std::int64_t window_end = f.window_at + static_cast<std::int64_t>(f.window_len);
    const std::int64_t wanted_end = std::min(at + static_cast<std::int64_t>(count), f.length);
    if (at < f.window_at || wanted_end > window_end) {
        std::size_t kept = 0;
        if (at >= f.window_at && at < window_end) {
            kept = static_cast<std::size_t>(window_end - at);
            std::memmove(f.window.data(), f.window.data() + (at - f.window_at), kept);
        }
        f.window_at = at;
        f.window_len = kept;
        const std::size_t room = std::min(f.window.size(), static_cast<std::size_t>(f.length - at));
        while (f.window_len < room) {
            const std::int64_t n = f.in.read_at(f.in.context, f.window.data() + f.window_len,
                                                static_cast<std::uint32_t>(room - f.window_len),
                                                at + static_cast<std::int64_t>(f.window_len));
            if (n <= 0) {
                f.failed = true;
                break;
            }
            f.window_len += static_cast<std::size_t>(n);
        }
    }
    return static_cast<std::size_t>(f.window_at + static_cast<std::int64_t>(f.window_len) - at);
}

const std::uint8_t* window_at(const StreamFinder& f, std::int64_t at) { return f.window.data() + (at - f.window_at); }

bool voice_at(StreamFinder& f, std::int64_t at, FoundStream& found)
{
    if (hold(f, at, voc_header_size) < voc_header_size)
        return false;
    const std::uint8_t* header = window_at(f, at);
    const auto version = static_cast<std::uint16_t>(voc_le(header + 22, 2));
    if (!voc_header_ok(header) || voc_le(header + 24, 2) != voc_check_word(version))
        return false;
    // The first block must be whole (types 1 to 9 are the blocks there are): looked at here in
    // the window, so that a run of crafted headers costs no walks.
    const std::uint32_t first_block = voc_le(header + 20, 2);
    if (hold(f, at, first_block + 4) < first_block + 4)
        return false;
    const std::uint8_t* block = window_at(f, at) + first_block;
    if (block[0] == 0 || block[0] > 9 || first_block + 4 + voc_le(block + 1, 3) > f.length - at)
        return false;

    // From the header on, as a file of its own for the library's voice walk.
    StreamView view{f.in, at};
    VocInfo walk;
    if (voc_info_open(walk, view_stream(view), f.length - at) != VocOpen::ok) {
        f.failed = true; // the header was checked in the window: only a failed read refuses it here
        return false;
    }
    VocBlockInfo passed;
    while (voc_info_next(walk, passed)) {
    }
    found = FoundStream{StreamKind::voice, at, walk.end_offset, false};
    switch (walk.end) {
    case VocEnd::terminator: found.length = walk.end_offset + 1; break;
    case VocEnd::not_a_block: break;
    case VocEnd::end_of_file:
    case VocEnd::cut_off:
    case VocEnd::cut_header: found.cut = true; break;
    case VocEnd::none:
    case VocEnd::read_error: f.failed = true; return false;
    }
    return true;
}

bool known_music_version(std::uint16_t version) { return version == 0x0100 || version == 0x0101 || version == 0xFFFF; }

bool music_at(StreamFinder& f, std::int64_t at, FoundStream& found)
{
    const std::size_t held = std::min(hold(f, at, music_limit), music_limit);
    const std::uint8_t* bytes = window_at(f, at);
    CmfHeader header;
    if (!cmf_check(bytes, held, header).empty())
        return false;
    MidiTrackReader track = midi_track(bytes + header.music_offset, held - header.music_offset);
    MidiTrackEvent event;
    while (midi_next_event(track, event)) {
    }
    if (track.whole == 0)
        return false;
    std::size_t end = header.music_offset + track.whole;
    if (track.end_of_track && end < held && bytes[end] == 0)
        ++end; // the end-of-track event's length byte
    if (!cmf_check(bytes, end, header).empty())
        return false; // an instrument block after the music
    found = FoundStream{StreamKind::music, at, static_cast<std::int64_t>(end), !track.end_of_track};
    return true;
}

// A stream at `at`, where the window holds `held` bytes: the longer signature or more, or the
// rest of the data. The music header's version is looked at before the music is read.
bool stream_at(StreamFinder& f, std::int64_t at, std::size_t held, FoundStream& found)
{
    const std::uint8_t* p = window_at(f, at);
    if (held >= voc_signature_size && std::memcmp(p, voc_signature, voc_signature_size) == 0)
        return voice_at(f, at, found);
    if (held >= music_signature_size + 2 && std::memcmp(p, music_signature, music_signature_size) == 0 &&
        known_music_version(static_cast<std::uint16_t>(voc_le(p + music_signature_size, 2))))
        return music_at(f, at, found);
    return false;
}

} // namespace

void stream_finder_start(StreamFinder& finder, ByteStream in, std::int64_t length)
{
    finder = StreamFinder{};
    finder.in = in;
    finder.length = std::max<std::int64_t>(length, 0);
    finder.failed = !in.read_at || length < 0;
    finder.window.resize(static_cast<std::size_t>(std::min<std::int64_t>(finder.length, stream_finder_window)));
}

bool stream_finder_next(StreamFinder& f, FoundStream& found)
{
    while (!f.failed && f.search_at < f.length) {
        const std::size_t held = hold(f, f.search_at, longest_signature);
        if (f.failed)
            return false;
        // A signature that starts in the last bytes of a piece is looked for in the next, which keeps them.
        const bool to_the_end = f.search_at + static_cast<std::int64_t>(held) == f.length;
        const std::size_t scanned = to_the_end ? held : held - (longest_signature - 1);
        const std::int64_t scan_end = f.search_at + static_cast<std::int64_t>(scanned);
        while (f.search_at < scan_end) {
            const std::uint8_t* from = window_at(f, f.search_at);
            const auto* hit = static_cast<const std::uint8_t*>(
                std::memchr(from, lead_byte, static_cast<std::size_t>(scan_end - f.search_at)));
            if (!hit) {
                f.search_at = scan_end;
                break;
            }
            const std::int64_t at = f.search_at + (hit - from);
            f.search_at = at + 1;
            if (stream_at(f, at, hold(f, at, longest_signature), found)) {
                f.search_at = at + found.length;
                return true;
            }
            if (f.failed)
                return false;
        }
    }
    return false;
}

} // namespace sound
