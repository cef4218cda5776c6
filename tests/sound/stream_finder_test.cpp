// Finding voice and music streams inside any bytes: the real game containers of the shared test
// data against the list of streams made from them, streams built here wherever bytes can put
// them, sources that fail, and ordinary programs and libraries, which hold none.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "cmf_test_support.h"
#include "pc/card/file_streams.h"
#include "sound/cmf_file.h"
#include "sound/stream_finder.h"
#include "sound/voc_reader.h"
#include "sound_test_support.h"

namespace sound {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in FoundStream's
// own namespace. Outside it, failed comparisons would show the struct as raw bytes or by some
// other fallback.
void PrintTo(const FoundStream& s, std::ostream* os)
{
    *os << (s.kind == StreamKind::voice ? "voice" : "music") << " at " << s.offset << ", " << s.length << " bytes"
        << (s.cut ? ", cut" : "");
}
} // namespace sound

using namespace sound_test;
using namespace sound;

namespace {

struct Search {
    std::vector<FoundStream> found;
    bool failed = false;
};

// Drains the finder. The loop ends the same way at the end of the data and on a failed read, so
// `failed` is read only after it, and streams found before a failure are kept.
Search search(ByteStream in, std::int64_t length)
{
    Search s;
    StreamFinder finder;
    stream_finder_start(finder, in, length);
    FoundStream found;
    while (stream_finder_next(finder, found))
        s.found.push_back(found);
    s.failed = finder.failed;
    return s;
}

// `memory` lives only for this call. That is enough, because the result holds offsets and lengths
// and no pointers into the data.
Search search(const Bytes& data)
{
    MemoryBytes memory{data.data(), data.size(), 0};
    return search(memory_stream_with_read_at(memory), static_cast<std::int64_t>(data.size()));
}

// Through a host file, as cardkit reads one.
Search search_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        // ADD_FAILURE is used because the fatal ASSERT macros return void and cannot stand in a
        // function with a result. The empty Search returned below has `failed` unset, so this line
        // is what makes the test fail.
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    // The search runs to its end here, before the descriptor it reads through is closed.
    const Search s = search(pc::card::host_stream(fd), st.st_size);
    ::close(fd);
    return s;
}

Bytes slice(const Bytes& data, const FoundStream& f)
{
    // Offset and length must lie within `data`, since the iterators are not checked. The end is
    // exclusive: offset 7 and length 42 give bytes 7 to 48.
    return Bytes(data.begin() + f.offset, data.begin() + f.offset + f.length);
}

// A stream found is a file the library's own reader takes.
void expect_readable(const Bytes& data, const FoundStream& f)
{
    // The copy gives the reader the stream's own bytes and none that follow, so a length found too
    // short cannot be hidden by its neighbours. Cut streams go through the same check.
    const Bytes stream = slice(data, f);
    if (f.kind == StreamKind::voice) {
        MemoryBytes memory{stream.data(), stream.size(), 0};
        VocReader reader;
        EXPECT_EQ(voc_open(reader, memory_stream(memory)), VocOpen::ok) << testing::PrintToString(f);
    } else {
        CmfHeader header;
        EXPECT_EQ(cmf_check(stream.data(), stream.size(), header), "") << testing::PrintToString(f);
    }
}

// Hashes by writing a temporary file and running the sha256sum command on it. If the command
// cannot start or prints fewer than 64 characters, the digest stays empty and the caller's
// comparison with a listed digest fails.
std::string sha256_of(const Bytes& bytes)
{
    const std::string path = testing::TempDir() + "stream_finder_sha256.bin";
    write_bytes(path, bytes);
    std::string digest;
    if (FILE* pipe = ::popen(("sha256sum '" + path + "'").c_str(), "r")) {
        // One byte more than is read, all zero, so the 64 digits end as a C string.
        char hex[65] = {};
        if (std::fread(hex, 1, 64, pipe) == 64)
            digest = hex;
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    return digest;
}

std::vector<std::string> split(const std::string& line, char by)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, by);)
        fields.push_back(field);
    // getline yields no field after a last separator, so "a\tb\t" would give two fields. This adds
    // the empty third one, and a table row whose last column is empty keeps its full count.
    if (!line.empty() && line.back() == by)
        fields.emplace_back();
    return fields;
}

TEST(StreamFinder, RealContainersHoldExactlyTheStreamsListedForThem)
{
    const std::string folder = std::string(VOX_SHARED_TESTDATA_DIR) + "/containers/";
    std::ifstream table(folder + "EXPECTED.tsv");
    if (!table)
        GTEST_SKIP() << "no shared test data at " << folder;
    // file, kind, member_chain, offset, offset_hex, length, sha256, status, flags; rows with a
    // member chain are archive members, which cardkit unpacks before it searches.
    struct Row {
        FoundStream stream;
        std::string sha256;
    };
    // Rows stay in table order within a file, and the comparison below heeds order, so the table
    // has to list streams in the order the finder reports them.
    std::map<std::string, std::vector<Row>> listed;
    // A file here without rows in the table must hold no streams: looking it up in `listed` makes
    // an empty list.
    const std::vector<std::string> files = {"Aobreja_dos-games__MUSIC.DAT", "Aobreja_dos-games__DIGI.DAT",
                                            "Aobreja_dos-games__MERC.PAK", "flynnsbit_DOS_Shareware_MyMenu__REMOTE1.RTS",
                                            "Aobreja_dos-games__DYNA.EXE"};
    std::string line;
    // Drops the line of column names.
    std::getline(table, line);
    while (std::getline(table, line)) {
        const std::vector<std::string> f = split(line, '\t');
        ASSERT_GE(f.size(), 8u) << line;
        if (!f[2].empty())
            continue;
        // Without this, a row for a file missing from `files` would be read and then compared with
        // nothing.
        EXPECT_NE(std::find(files.begin(), files.end(), f[0]), files.end()) << f[0] << " is not searched";
        // Any kind but "voc" counts as music, and any status but "ok" as cut. The offset comes
        // from the decimal column; the hexadecimal one is not used.
        const FoundStream stream{f[1] == "voc" ? StreamKind::voice : StreamKind::music, std::stoll(f[3]), std::stoll(f[5]),
                                 f[7] != "ok"};
        listed[f[0]].push_back({stream, f[6]});
    }
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const Search s = search_file(folder + name);
        EXPECT_FALSE(s.failed);
        std::vector<FoundStream> expected;
        for (const Row& row : listed[name])
            expected.push_back(row.stream);
        // Fatal on purpose: the loop below indexes the listed rows by the position of the found
        // stream, which needs lists of equal length.
        ASSERT_EQ(s.found, expected);
        const Bytes data = read_bytes(folder + name);
        for (std::size_t i = 0; i < s.found.size(); ++i) {
            EXPECT_EQ(sha256_of(slice(data, s.found[i])), listed[name][i].sha256) << "stream at " << s.found[i].offset;
            expect_readable(data, s.found[i]);
        }
    }
}

// Bytes that hold no signature, to put around streams.
Bytes filler(std::size_t count)
{
    Bytes b(count);
    // The values cycle through 0x90 to 0x96, none of them ASCII, so no letter of a signature can
    // occur. The cases below also rely on 0x90 starting no voice block.
    for (std::size_t i = 0; i < count; ++i)
        b[i] = static_cast<std::uint8_t>(0x90 + i % 7);
    return b;
}

Bytes head(const Bytes& b, std::size_t count) { return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(count)); }

// Overwrites bytes in a copy, so the shared constants stay as they are. The size does not change,
// and the values must fit between `at` and the end.
Bytes with(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> values)
{
    std::copy(values.begin(), values.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
}

FoundStream voice(std::int64_t at, std::size_t length, bool cut = false)
{
    return {StreamKind::voice, at, static_cast<std::int64_t>(length), cut};
}
FoundStream music(std::int64_t at, std::size_t length, bool cut = false)
{
    return {StreamKind::music, at, static_cast<std::int64_t>(length), cut};
}

// Two blocks of sound and the terminator: 26 + 9 + 6 + 1 bytes.
const Bytes voc = VocBuilder().block(1, {131, 0, 0x80, 0x81, 0x82}).block(2, {0x83, 0x84}).end().bytes;
// A note, and the end of the track (00 FF 2F 00): 40 + 32 + 4 + 4 + 4 bytes.
const Bytes cmf = cmf_file({0x00, 0x90, 60, 100, 0x30, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, {0x0101, 48, 96, 2, {}});

// Version 1.0: the header ends with the one-byte instrument count at 36, and the instrument
// block follows at 37.
Bytes version_one_cmf()
{
    // Takes out the three header bytes 37 to 39, which leaves 84 - 3 = 81 bytes, then moves both
    // offsets to match: instruments at 37, music at 37 + 32 = 69. Only low bytes are written, as
    // both offsets are under 256.
    Bytes b = cmf;
    b.erase(b.begin() + 37, b.begin() + 40);
    b[4] = 0x00;
    b[6] = 37;
    b[8] = 37 + 32;
    return b;
}

TEST(StreamFinder, StreamsWhereverBytesPutThemAndNothingElse)
{
    const Bytes sig(voc_signature, voc_signature + voc_signature_size);
    const Bytes voc_before_end = head(voc, voc.size() - 1);
    const Bytes cmf_without_length_byte = head(cmf, cmf.size() - 1);
    // One full note event of 4 bytes, then events of 3 bytes, with no end of track. The events
    // alone reach the size limit, so with its header the file passes it. The expected length is
    // the 40-byte header, the first event and as many whole 3-byte events as fit under the limit.
    Bytes long_music = {0x00, 0x90, 60, 100};
    while (long_music.size() < cmf_largest_file)
        long_music.insert(long_music.end(), {0x00, 60, 0}); // running status
    // Prose that names both formats: matching letters without a valid header behind them must not
    // count as a stream.
    const Bytes text = {'w', 'r', 'o', 't', 'e', ' ', 'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
                        'e', ' ', 'F', 'i', 'l', 'e', ' ', 'o', 'r', ' ', 'C', 'T', 'M', 'F', '\n'};
    struct Case {
        const char* what;
        Bytes data;
        std::vector<FoundStream> found;
    };
    // Expected lengths cover whole blocks or events only. Cut at 26 + 9 + 2 = 37 bytes, the voice
    // file is reported as 35, the header and first block; music cut at 78 is reported as 76. In
    // the failed candidate, the 26-byte header tried at 0 takes in the first 6 bytes of the real
    // file at 20, so the search must resume inside the bytes it rejected. A file nested in a block
    // is reported only as part of the outer one, 75 bytes.
    const Case cases[] = {
        {"at odd offsets, bytes between", cat({filler(7), voc, filler(3), cmf, filler(5)}),
         {voice(7, 42), music(52, 84)}},
        {"back to back", cat({voc, cmf, voc}), {voice(0, 42), music(42, 84), voice(126, 42)}},
        {"the 0xFFFF variant", TempoSong().file(), {music(0, TempoSong().file().size())}},
        {"version 1.0 with its 37-byte header", version_one_cmf(), {music(0, 81)}},
        {"a voice file inside a block of another",
         cat({VocBuilder().block(1, cat({{131, 0}, voc})).end().bytes, filler(2)}), {voice(0, 26 + 4 + 2 + 42 + 1)}},
        {"a failed candidate whose bytes run into a stream", cat({sig, voc}), {voice(20, 42)}},

        // Where a voice stream ends.
        {"cut in a block header", head(voc, 26 + 9 + 2), {voice(0, 35, true)}},
        {"cut in a block's data", head(voc, 26 + 9 + 4 + 1), {voice(0, 35, true)}},
        {"no terminator before the end of the data", voc_before_end, {voice(0, 41, true)}},
        {"a byte that starts no block", cat({voc_before_end, {0x1F}, filler(4)}), {voice(0, 41)}},

        // Voice headers that are no stream.
        {"a wrong check word, then a stream", cat({with(voc, 24, {0x2A}), voc}), {voice(42, 42)}},
        {"a header and a terminator", VocBuilder().end().bytes, {}},
        {"a header and a byte that starts no block", cat({VocBuilder().bytes, filler(9)}), {}},
        {"a first block cut short", head(voc, 26 + 6), {}},
        {"the signature text alone", cat({text, sig, text}), {}},

        // Where a music stream ends.
        {"cut in an event", head(cmf, 40 + 32 + 4 + 2), {music(0, 76, true)}},
        {"the end of the track without its length byte", cmf_without_length_byte, {music(0, 83)}},
        {"the end of the track, then the next stream", cat({cmf_without_length_byte, cmf}), {music(0, 83), music(83, 84)}},
        {"music past the limit, then more music", cmf_file(long_music),
         {music(0, 40 + 4 + (cmf_largest_file - 44) / 3 * 3, true)}},

        // Music headers that are no stream.
        {"an unknown version", with(cmf, 4, {0x02}), {}},
        {"the music block outside", with(cmf, 8, {0xF0, 0xFF}), {}},
        {"the instrument block outside", with(cmf, 36, {0xFF, 0x0F}), {}},
        {"0 ticks per second", with(cmf, 12, {0, 0}), {}},
        {"an instrument block of a 1.1 file inside a 37-byte header", with(version_one_cmf(), 4, {0x01}), {}},
        {"no whole event", head(cmf, 40 + 32 + 3), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Search s = search(c.data);
        EXPECT_FALSE(s.failed);
        EXPECT_EQ(s.found, c.found);
        for (const FoundStream& f : s.found)
            expect_readable(c.data, f);
    }
}

// Bytes in memory handed out in odd-sized pieces, as a device or a network file system may.
struct Pieces {
    // Not owned: the bytes must outlive every read.
    const Bytes* data = nullptr;
    std::int64_t fail_from = INT64_MAX; // reads from here on fail
    ByteStream stream()
    {
        ByteStream s;
        // The stream points back at this object, which must therefore stay alive and in place
        // while the stream is in use.
        s.context = this;
        s.read_at = [](void* context, void* buffer, std::uint32_t count, std::int64_t offset) -> std::int64_t {
            const auto& p = *static_cast<const Pieces*>(context);
            // Judged by where a read starts, so one that starts earlier and runs past `fail_from`
            // still succeeds.
            if (offset >= p.fail_from)
                return -1;
            const auto at = static_cast<std::size_t>(offset);
            // A read returns at most 65521 bytes, so the caller has to ask again for the rest.
            // Testing `at` first keeps the unsigned subtraction from wrapping; at or past the end
            // the result is 0.
            const std::size_t n = at < p.data->size() ? std::min<std::size_t>({count, 65521, p.data->size() - at}) : 0;
            std::copy_n(p.data->begin() + static_cast<std::ptrdiff_t>(at), n, static_cast<std::uint8_t*>(buffer));
            return static_cast<std::int64_t>(n);
        };
        return s;
    }
};

TEST(StreamFinder, StreamsAcrossTheBoundaryBetweenPieces)
{
    constexpr std::int64_t boundary = stream_finder_window;
    for (const Bytes& stream : {voc, cmf}) {
        // The distances put the boundary at the edges of the signatures. With 4 the music
        // signature ends right at it, and with 19 the last of the voice signature's 20 bytes falls
        // behind it. With 1 a single byte lies before it, and with the stream's size the whole
        // stream does.
        for (const std::int64_t before : {std::int64_t{1}, std::int64_t{4}, std::int64_t{5}, std::int64_t{19},
                                          std::int64_t{20}, static_cast<std::int64_t>(stream.size())}) {
            const std::int64_t at = boundary - before;
            SCOPED_TRACE(testing::Message() << "stream starting " << before << " bytes before the boundary");
            const Bytes data = cat({filler(static_cast<std::size_t>(at)), stream, filler(100)});
            Pieces pieces{&data};
            const Search s = search(pieces.stream(), static_cast<std::int64_t>(data.size()));
            EXPECT_FALSE(s.failed);
            const FoundStream expected{stream == voc ? StreamKind::voice : StreamKind::music, at,
                                       static_cast<std::int64_t>(stream.size()), false};
            EXPECT_EQ(s.found, std::vector<FoundStream>{expected});
        }
    }
}

TEST(StreamFinder, ASourceThatFailsStopsTheSearchWithWhatWasFound)
{
    const Bytes data = cat({voc, filler(stream_finder_window + 1000), voc});
    // The first voice file lies before the failing offset and the second starts 1042 bytes after
    // it, so just the first can be reported.
    Pieces failing{&data, static_cast<std::int64_t>(stream_finder_window)};
    Search s = search(failing.stream(), static_cast<std::int64_t>(data.size()));
    EXPECT_TRUE(s.failed);
    EXPECT_EQ(s.found, std::vector<FoundStream>{voice(0, 42)});

    Pieces short_data{&data};
    // The length promised is 5000 bytes more than the source has. Reads there return 0, which must
    // count as a failure and not as a normal end.
    s = search(short_data.stream(), static_cast<std::int64_t>(data.size()) + 5000); // a file cut while searched
    EXPECT_TRUE(s.failed);

    MemoryBytes memory{data.data(), data.size(), 0};
    // The finder needs reads at an offset. Without them it fails before finding even the stream at
    // offset 0.
    s = search(memory_stream(memory), static_cast<std::int64_t>(data.size())); // no read_at
    EXPECT_TRUE(s.failed);
    EXPECT_TRUE(s.found.empty());
}

TEST(StreamFinder, AVoiceStreamOfHundredsOfMegabytesCostsTheReadsOfItsBlockHeaders)
{
    const std::string path = testing::TempDir() + "stream_finder_long.voc";
    if (!make_long_file(path))
        GTEST_SKIP() << "cannot make a sparse file at " << path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    ASSERT_TRUE(fd >= 0 && ::fstat(fd, &st) == 0);
    // Wraps the host stream to add up the bytes its reads return, which shows whether the finder
    // skips over sound data or reads through it.
    struct Counted {
        ByteStream in;
        std::int64_t bytes = 0;
    } counted{pc::card::host_stream(fd)};
    ByteStream in;
    in.context = &counted;
    in.read_at = [](void* context, void* buffer, std::uint32_t count, std::int64_t offset) -> std::int64_t {
        auto& c = *static_cast<Counted*>(context);
        const std::int64_t n = c.in.read_at(c.in.context, buffer, count, offset);
        // A failed read returns a negative number, which must not lower the total.
        c.bytes += std::max<std::int64_t>(n, 0);
        return n;
    };
    const Search s = search(in, st.st_size);
    ::close(fd);
    std::filesystem::remove(path);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(s.found, std::vector<FoundStream>{voice(0, static_cast<std::size_t>(st.st_size))});
    // The first piece of the search, the walk's first read and a few hundred bytes a block.
    EXPECT_LT(counted.bytes, 3 << 20);
}

TEST(StreamFinder, OrdinaryProgramsAndLibrariesHoldNone)
{
    // This program holds both signatures among its constants and code around them.
    std::vector<std::string> files = {std::filesystem::read_symlink("/proc/self/exe").string()};
    for (const char* library : {"libc.so.6", "libstdc++.so.6", "libm.so.6", "libgtest.so.1.12.1"}) {
        const std::string path = std::string("/usr/lib/x86_64-linux-gnu/") + library;
        // A library absent from this directory is left out without a message, so the list depends
        // on the machine; the test program itself is searched in any case.
        if (std::filesystem::exists(path))
            files.push_back(path);
    }
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const Search s = search_file(path);
        EXPECT_FALSE(s.failed);
        EXPECT_EQ(s.found, std::vector<FoundStream>{});
    }
}

} // namespace
