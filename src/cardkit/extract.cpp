// cardkit extract: every voice and music stream inside game containers, programs, archives and
// disk images, written to files of their own or listed.
//
// A file is searched at every offset by the stream finder; an archive (see archive_reader.h) is
// opened instead and its members searched in turn, archives inside them too, four levels deep.
// A stream is written as DIR/<file>@0x<offset>.voc or .cmf; a member that is a stream whole as
// DIR/<archive>/<member path>, and a file that is one as DIR/<file>. Everything is written under
// DIR and nowhere else: the folders inside it are made here and never followed as links, and a
// run writes at most `most_written` bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cardkit/archive_reader.h"
#include "cardkit/cardkit.h"
#include "cardkit/folder_walk.h"
#include "cardkit/input_file.h"
#include "cardkit/output_file.h"
#include "cardkit/sound_facts.h"
#include "cardkit/texts.h"
#include "pc/card/file_streams.h"
#include "sound/cmf_file.h"
#include "sound/stream_finder.h"
#include "sound/voc_info.h"

namespace cardkit {

namespace {

using namespace sound;

constexpr int deepest_archive = 4;                             // levels of archives opened
constexpr std::uint64_t most_written = std::uint64_t{4} << 30; // bytes a run writes

struct Extraction {
    std::string dir; // where streams are written; "" with --list
    int dir_fd = -1;
    bool json = false;
    ArchiveLimits limits;
    std::uint64_t written = 0;
    std::uint64_t streams = 0;
    bool failed = false;
    bool full = false;             // most_written is reached: nothing more is written
    std::set<std::string> outputs; // written in this run, under DIR
};

// Where a source stands: the file as given, then the members that lead to it; the path under
// DIR its streams are named after; and the file on the command line or in a folder, which no
// output may be.
struct Place {
    std::vector<std::string> chain;
    std::string out;
    std::string input;
};

void problem(Extraction& x, const std::string& line, bool failure)
{
    std::fflush(stdout);
    std::fprintf(stderr, "cardkit: %s\n", line.c_str());
    x.failed = x.failed || failure;
}

std::string shown_place(const Place& place)
{
    std::string shown;
    for (const std::string& name : place.chain)
        shown += (shown.empty() ? "" : "::") + shown_name(name);
    return shown;
}

// Makes the folders of `relative` under DIR, never following a link: "" or why not.
std::string make_folders(const Extraction& x, const std::string& relative)
{
    const std::string shown = shown_name(x.dir + "/" + relative);
    int folder = ::dup(x.dir_fd);
    std::size_t start = 0;
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
        const std::string name = relative.substr(start, slash - start);
        int inner = -1;
        if (::mkdirat(folder, name.c_str(), 0777) == 0 || errno == EEXIST)
            inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(folder);
        if (inner < 0)
            return error == ENOTDIR || error == ELOOP ? "a file or a link stands where the folder of " + shown + " goes"
                                                       : "cannot make the folder of " + shown + ": " + std::strerror(error);
        folder = inner;
        start = slash + 1;
    }
    struct stat st{};
    const bool taken = ::fstatat(folder, relative.c_str() + start, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode);
    ::close(folder);
    return taken ? shown + " is there already, and is no file" : "";
}

bool read_fully(int fd, void* buffer, std::size_t count, std::int64_t at)
{
    auto* bytes = static_cast<char*>(buffer);
    while (count > 0) {
        const ssize_t n = ::pread(fd, bytes, count, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        at += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the stream into DIR/relative; false (and said why) when it cannot.
bool write_stream(Extraction& x, int fd, const FoundStream& s, const std::string& relative, const Place& place)
{
    const std::string path = x.dir + "/" + relative;
    if (x.full)
        return false;
    if (x.written + static_cast<std::uint64_t>(s.length) > most_written) {
        x.full = true;
        problem(x, format("%llu MB written into ", static_cast<unsigned long long>(most_written >> 20)) +
                       shown_name(x.dir) + ", the most a run writes: no more is written",
                true);
        return false;
    }
    if (!x.outputs.insert(relative).second) {
        problem(x, shown_name(path) + " is the name of another stream of this run: " + shown_place(place) + "@" +
                       format("0x%llx", static_cast<unsigned long long>(s.offset)) + " is passed over",
                true);
        return false;
    }
    if (const std::string refusal = make_folders(x, relative); !refusal.empty()) {
        problem(x, refusal, true);
        return false;
    }
    OutputFile out;
    std::string trouble = output_open(out, path, true, {place.input});
    std::vector<char> buffer(1 << 20);
    for (std::int64_t done = 0; trouble.empty() && done < s.length;) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), s.length - done));
        if (!read_fully(fd, buffer.data(), n, s.offset + done))
            trouble = "cannot read " + shown_place(place) + ": " + std::strerror(errno ? errno : EIO);
        else
            trouble = output_write(out, buffer.data(), n);
        done += static_cast<std::int64_t>(n);
    }
    if (trouble.empty())
        trouble = output_finish(out);
    if (!trouble.empty()) {
        problem(x, trouble, true);
        return false;
    }
    x.written += static_cast<std::uint64_t>(s.length);
    return true;
}

// The codecs (voice) and the seconds the stream plays for.
struct Facts {
    std::uint16_t codecs = 0;
    double seconds = 0;
};

Facts facts_of(int fd, const FoundStream& s)
{
    Facts facts;
    if (s.kind == StreamKind::voice) {
        StreamView view{pc::card::host_stream(fd), s.offset};
        VocInfo v;
        if (voc_info_open(v, view_stream(view), s.length) == VocOpen::ok) {
            VocBlockInfo block;
            while (voc_info_next(v, block)) {
            }
            facts.codecs = v.codecs;
            facts.seconds = voc_info_seconds(v);
        }
        return facts;
    }
    std::vector<std::uint8_t> image(static_cast<std::size_t>(s.length)); // at most a music file's length
    CmfHeader header;
    if (read_fully(fd, image.data(), image.size(), s.offset) && cmf_check(image.data(), image.size(), header).empty())
        facts.seconds = music_seconds(image.data(), image.size(), header);
    return facts;
}

void print_stream(const Extraction& x, const Place& place, const FoundStream& s, const Facts& facts, const std::string& written)
{
    const bool voice = s.kind == StreamKind::voice;
    if (x.json) {
        std::string members;
        for (std::size_t i = 1; i < place.chain.size(); ++i)
            members += (i > 1 ? "," : "") + quoted(host_text(place.chain[i]));
        std::printf("{\"file\":%s,\"members\":[%s],\"offset\":%lld,\"length\":%lld,\"kind\":\"%s\",\"codecs\":%s,"
                    "\"duration\":%.6f,\"cut\":%s%s}\n",
                    quoted(host_text(place.chain[0])).c_str(), members.c_str(), static_cast<long long>(s.offset),
                    static_cast<long long>(s.length), voice ? "voice" : "music",
                    voice ? codec_list(facts.codecs, true).c_str() : "[]", facts.seconds, s.cut ? "true" : "false",
                    written.empty() ? "" : (",\"written\":" + quoted(host_text(written))).c_str());
        return;
    }
    std::printf("%s@0x%llx  %s  %lld bytes  %s  %.3f s%s%s%s\n", shown_place(place).c_str(),
                static_cast<unsigned long long>(s.offset), voice ? "voice" : "music", static_cast<long long>(s.length),
                voice ? codec_list(facts.codecs, false).c_str() : "FM", facts.seconds, s.cut ? "  cut" : "",
                written.empty() ? "" : "  -> ", written.empty() ? "" : shown_name(written).c_str());
}

// Writes (or only lists) one stream found in the source open at `fd`, `size` bytes long.
void take(Extraction& x, int fd, std::int64_t size, const Place& place, const FoundStream& s)
{
    ++x.streams;
    const bool whole = s.offset == 0 && s.length == size;
    const std::string relative = whole ? place.out
                                       : place.out + format("@0x%llx", static_cast<unsigned long long>(s.offset)) +
                                             (s.kind == StreamKind::voice ? ".voc" : ".cmf");
    const Facts facts = facts_of(fd, s);
    std::string written;
    if (x.dir_fd >= 0) {
        if (!write_stream(x, fd, s, relative, place))
            return;
        written = x.dir + "/" + relative;
    }
    print_stream(x, place, s, facts, written);
}

// The name of the one member of a file that is only compressed: its name without the
// compression's extension.
std::string unpacked_name(const std::string& file)
{
    const std::string name = std::filesystem::path(file).filename().string();
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && dot > 0 ? name.substr(0, dot) : name + ".unpacked";
}

// Searches the source open at `fd` (a regular file or a spool file, `size` bytes): as an
// archive where it is one, else byte by byte.
void search(Extraction& x, int fd, std::int64_t size, const Place& place, int depth)
{
    if (x.full)
        return;
    const ArchiveVisit visit{[&](const ArchiveMember& member) {
                                 Place inner = place;
                                 inner.chain.push_back(member.path);
                                 inner.out += "/" + member.path;
                                 search(x, member.fd, member.size, inner, depth + 1);
                             },
                             [&](const std::string& line, bool failure) { problem(x, line, failure); }};
    const std::string shown = shown_place(place);
    if (depth < deepest_archive) {
        if (read_archive(fd, shown, unpacked_name(place.chain.back()), x.limits, visit) == ArchiveRead::read)
            return;
    } else if (is_archive(fd)) {
        problem(x, shown + ": an archive inside " + std::to_string(deepest_archive) +
                       " others is not opened; its bytes are searched as they stand",
                true);
    }
    StreamFinder finder;
    stream_finder_start(finder, pc::card::host_stream(fd), size);
    FoundStream s;
    while (!x.full && stream_finder_next(finder, s))
        take(x, fd, size, place, s);
    if (finder.failed)
        problem(x, "cannot read " + shown, true);
}

// A file to search, open at `fd`: standard input, a pipe or a device is first held in a spool file.
void search_file(Extraction& x, InputFile& in, const Place& place)
{
    int fd = in.fd;
    Spool spool;
    if (!in.regular) {
        if (const std::string trouble = input_spool(in, spool); !trouble.empty()) {
            problem(x, trouble, true);
            return;
        }
        fd = spool.fd;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        problem(x, "cannot read " + shown_name(in.name) + ": " + std::strerror(errno), true);
        return;
    }
    search(x, fd, st.st_size, place, 0);
}

// The name a folder's streams go under in DIR: its own name.
std::string folder_name(const std::string& folder)
{
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    std::string name = path.filename().string();
    if (name.empty() && path.has_parent_path())
        name = path.parent_path().filename().string(); // "games/" is "games"
    if (name.empty() || name == "." || name == "..") {
        std::error_code error;
        name = std::filesystem::canonical(folder, error).filename().string();
    }
    return name;
}

} // namespace

int extract_command(const Arguments& args)
{
    Extraction x;
    x.json = args.has("--json");
    const bool list = args.has("--list");
    const std::string* dir = args.value("-d");
    if (list && dir)
        return fail("--list writes nothing: it takes no -d");
    struct stat dir_st{};
    if (!list) {
        x.dir = dir ? *dir : ".";
        x.dir_fd = ::open(x.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (x.dir_fd < 0 || ::fstat(x.dir_fd, &dir_st) != 0)
            return fail("cannot write into " + shown_name(x.dir) + ": " + std::strerror(errno));
    }
    for (const std::string& name : args.files) {
        const std::uint64_t before = x.streams;
        struct stat st{};
        if (name != "-" && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            const std::string base = folder_name(name);
            const std::string lead = name.back() == '/' ? name : name + "/";
            FolderWalk walk;
            walk.file = [&](const std::string& path, int fd) {
                InputFile in;
                const std::string inside = path.substr(lead.size());
                if (const std::string trouble = input_adopt(in, path, fd); !trouble.empty())
                    problem(x, trouble, true);
                else
                    search_file(x, in, Place{{path}, base.empty() ? inside : base + "/" + inside, path});
            };
            walk.problem = [&](const std::string& line) { problem(x, line, true); };
            if (x.dir_fd >= 0)
                walk.never_enter.emplace(dir_st.st_dev, dir_st.st_ino); // what is written is not searched again
            walk_folder(name, args.has("-r"), walk);
        } else {
            InputFile in;
            if (const std::string trouble = input_open(in, name); !trouble.empty()) {
                problem(x, trouble, true);
                continue;
            }
            const std::string base = name == "-" ? "stdin" : std::filesystem::path(name).filename().string();
            search_file(x, in, Place{{name}, base, name});
        }
        if (x.streams == before)
            problem(x, shown_name(name) + ": no voice or music stream found", false);
    }
    if (x.dir_fd >= 0)
        ::close(x.dir_fd);
    return x.failed || x.streams == 0 ? 1 : 0;
}

} // namespace cardkit
