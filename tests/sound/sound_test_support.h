// Helpers for the tests of voice files: voice files built in memory, whole-file decoding, file access.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "sound/voc_reader.h"

namespace sound_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// The names in a folder, sorted: what a job left behind.
inline std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string data_file(const std::string& relative) { return std::string(VOX_TESTDATA_DIR) + "/" + relative; }

// A voice file put together block by block.
struct VocBuilder {
    Bytes bytes;
    explicit VocBuilder(std::uint16_t version = 0x010A)
    {
        const std::string sig = "Creative Voice File\x1A";
        bytes.assign(sig.begin(), sig.end());
        const auto check = static_cast<std::uint16_t>(~version + 0x1234);
        for (const std::uint16_t w : {std::uint16_t{26}, version, check}) {
            bytes.push_back(static_cast<std::uint8_t>(w));
            bytes.push_back(static_cast<std::uint8_t>(w >> 8));
        }
    }
    VocBuilder& block(std::uint8_t type, const Bytes& data)
    {
        bytes.push_back(type);
        for (int i = 0; i < 3; ++i)
            bytes.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    VocBuilder& end()
    {
        bytes.push_back(0);
        return *this;
    }
};

inline Bytes le16(unsigned v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A 2.6-bit ADPCM stream at 4000 Hz, worked through by hand from the card's rules: a code is a
// sign and a magnitude m and moves the sample by m x step + step / 2 (halves rounded down),
// clamped to 0..255; the step is 1, 2, 4, 8 or 16, halved by m = 0 and doubled by m = 3, never
// beyond either end. A byte holds a code in bits 7-5 and one in bits 4-2 (sign bit first, then
// m), and a short one in bits 1-0: sign in bit 1, m (0 or 1) in bit 0. The stream climbs to
// the top step and stays there, clips at 255, comes down to step 1 and stays there, and uses
// all four short codes; its type-1 block ends at step 16, and the type-2 block goes on from it.
//
//   byte bits     code  step  change            sample  step after
//   (reference)                                  128     1
//   0x6D 011      +3    1     +(3 + 0)  =  +3    131     2
//        011      +3    2     +(6 + 1)  =  +7    138     4
//         01      +1    4     +(4 + 2)  =  +6    144     4
//   0x7F 011      +3    4     +(12 + 2) = +14    158     8
//        111      -3    8     -(24 + 4) = -28    130     16
//         11      -1    16    -(16 + 8) = -24    106     16
//   0x69 011      +3    16    +(48 + 8) = +56    162     16   (no step above 16)
//        010      +2    16    +(32 + 8) = +40    202     16
//         01      +1    16    +(16 + 8) = +24    226     16
//   -- type 2 --
//   0x7E 011      +3    16    +56                255     16   (282 clamped)
//        111      -3    16    -56                199     16
//         10      -0    16    -(0 + 8)  =  -8    191     8
//   0x84 100      -0    8     -(0 + 4)  =  -4    187     4
//        001      +1    4     +(4 + 2)  =  +6    193     4
//         00      +0    4     +(0 + 2)  =  +2    195     2
//   0x52 010      +2    2     +(4 + 1)  =  +5    200     2
//        100      -0    2     -(0 + 1)  =  -1    199     1
//         10      -0    1     -(0 + 0)  =   0    199     1    (no step below 1)
struct HandDecoded {
    Bytes file;
    std::vector<std::int16_t> samples;
};
inline HandDecoded two_six_bit_by_hand()
{
    HandDecoded h;
    h.file = VocBuilder().block(1, {6, 2, 128, 0x6D, 0x7F, 0x69}).block(2, {0x7E, 0x84, 0x52}).end().bytes;
    for (const int v : {128, 131, 138, 144, 158, 130, 106, 162, 202, 226, 255, 199, 191, 187, 193, 195, 200, 199, 199})
        h.samples.push_back(static_cast<std::int16_t>((v - 128) * 256));
    return h;
}

// A file in memory that remembers its state after each write, and can run out of room.
struct RecordingFile {
    Bytes image;
    std::size_t position = 0;
    std::size_t room = SIZE_MAX; // bytes the disk can take beyond the start
    bool broken = false;
    bool keep_states = true;
    std::vector<Bytes> states;

    sound::ByteStream stream()
    {
        sound::ByteStream s;
        s.context = this;
        s.write = [](void* context, const void* buffer, std::uint32_t count) -> std::int64_t {
            auto& f = *static_cast<RecordingFile*>(context);
            if (f.broken)
                return -1;
            const std::size_t end = std::min<std::size_t>(f.position + count, std::max(f.room, f.image.size()));
            const std::size_t n = end > f.position ? end - f.position : 0;
            if (f.image.size() < f.position + n)
                f.image.resize(f.position + n);
            std::memcpy(f.image.data() + f.position, buffer, n);
            f.position += n;
            if (f.keep_states)
                f.states.push_back(f.image);
            return static_cast<std::int64_t>(n);
        };
        s.seek = [](void* context, std::int64_t offset) -> std::int64_t {
            static_cast<RecordingFile*>(context)->position = static_cast<std::size_t>(offset);
            return offset;
        };
        return s;
    }
};

// What a whole voice file decodes to.
struct Piece {
    std::uint32_t rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    std::int32_t marker = -1;
};
struct Decoded {
    sound::VocOpen open = sound::VocOpen::ok;
    std::vector<Piece> pieces; // runs of one format; markers as pieces of their own
    bool failed = false;
    std::vector<std::int16_t> all() const
    {
        std::vector<std::int16_t> s;
        for (const Piece& p : pieces)
            s.insert(s.end(), p.samples.begin(), p.samples.end());
        return s;
    }
};

inline Decoded decode(const Bytes& file, bool endless_once = true, std::size_t limit = 1u << 26)
{
    using namespace sound;
    Decoded d;
    MemoryBytes memory{file.data(), file.size(), 0};
    VocReader reader;
    d.open = voc_open(reader, memory_stream(memory));
    reader.endless_once = endless_once;
    if (d.open != VocOpen::ok)
        return d;
    std::vector<std::int16_t> buffer(1000);
    std::size_t total = 0;
    for (;;) {
        const VocChunk c = voc_read(reader, buffer.data(), buffer.size());
        if (c.marker >= 0) {
            d.pieces.push_back(Piece{0, 0, {}, c.marker});
            continue;
        }
        if (c.frames == 0)
            break;
        if (d.pieces.empty() || d.pieces.back().marker >= 0 || d.pieces.back().rate != c.rate ||
            d.pieces.back().channels != c.channels)
            d.pieces.push_back(Piece{c.rate, c.channels, {}, -1});
        auto& s = d.pieces.back().samples;
        s.insert(s.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.frames * c.channels));
        total += c.frames * c.channels;
        if (total >= limit)
            break;
    }
    d.failed = reader.failed;
    return d;
}

// Sound as it decodes: runs of one rate and channel count, markers aside.

struct Span {
    std::uint32_t rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
    bool operator==(const Span&) const = default;
    friend void PrintTo(const Span& r, std::ostream* os)
    {
        *os << r.rate << " Hz x" << r.channels << ", " << r.samples.size() << " samples";
    }
};
using Sound = std::vector<Span>;

inline void append(Sound& sound, std::uint32_t rate, int channels, const std::int16_t* samples, std::size_t count)
{
    if (count == 0)
        return;
    if (sound.empty() || sound.back().rate != rate || sound.back().channels != channels)
        sound.push_back(Span{rate, channels, {}});
    sound.back().samples.insert(sound.back().samples.end(), samples, samples + count);
}

inline Sound sound_of(const Decoded& d)
{
    Sound sound;
    for (const Piece& p : d.pieces)
        if (p.marker < 0)
            append(sound, p.rate, p.channels, p.samples.data(), p.samples.size());
    return sound;
}

inline Sound sound_of(const Bytes& file) { return sound_of(decode(file)); }

inline std::vector<std::int32_t> markers_of(const Bytes& file)
{
    std::vector<std::int32_t> markers;
    for (const Piece& p : decode(file).pieces)
        if (p.marker >= 0)
            markers.push_back(p.marker);
    return markers;
}

// The stretch from `from` to `to` seconds: each end is rounded to a whole frame of the run of
// one rate it falls in.
inline Sound cut(const Sound& sound, double from, double to)
{
    Sound out;
    double start = 0;
    std::uint32_t rate = 0;
    std::int64_t frames = 0, first = 0, last = 0;
    for (const Span& run : sound) {
        if (run.rate != rate) {
            if (rate != 0)
                start += static_cast<double>(frames) / rate;
            rate = run.rate;
            frames = 0;
            first = std::llround((from - start) * rate);
            last = std::isinf(to) ? INT64_MAX : std::llround((to - start) * rate);
        }
        const auto n = static_cast<std::int64_t>(run.samples.size()) / run.channels;
        const std::int64_t a = std::clamp<std::int64_t>(first - frames, 0, n);
        const std::int64_t b = std::clamp<std::int64_t>(last - frames, 0, n);
        if (b > a)
            append(out, run.rate, run.channels, run.samples.data() + a * run.channels,
                   static_cast<std::size_t>((b - a) * run.channels));
        frames += n;
    }
    return out;
}

inline double seconds_of(const Sound& sound)
{
    double seconds = 0;
    for (const Span& run : sound)
        seconds += static_cast<double>(run.samples.size()) / run.channels / run.rate;
    return seconds;
}

// A voice file of some 700 MB that costs no room: 2-bit ADPCM at 8000 Hz in full-size blocks
// whose bytes are never written (they read as zeros). False when it cannot be made.
inline bool make_long_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    Bytes head = VocBuilder().bytes;
    constexpr std::uint32_t largest = 0xFFFFFF;
    const auto block = [&](std::uint8_t type, std::uint32_t length) {
        head.insert(head.end(), {type, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length >> 16)});
    };
    block(1, largest);
    head.insert(head.end(), {131, 3, 128});
    bool written = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
    off_t at = static_cast<off_t>(26 + 4 + largest);
    for (int i = 1; i < 42; ++i, at += 4 + largest) {
        head.clear();
        block(2, largest);
        written = written && ::pwrite(fd, head.data(), 4, at) == 4;
    }
    const std::uint8_t end = 0;
    written = written && ::pwrite(fd, &end, 1, at) == 1;
    return ::close(fd) == 0 && written;
}

} // namespace sound_test
