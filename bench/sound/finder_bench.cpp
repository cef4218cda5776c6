// The stream finder over data that holds no stream, read from a host file as cardkit reads one
// (the file sits in the page cache: this measures the finder, not the disk). Prints figures:
//   - MB/s over 100 MB and 1 GB of random bytes, and of a mix such as game files and programs
//     hold (runs of zeros, text that names both signatures, random bytes), best of two runs;
//   - the peak memory of a process that searches each (getrusage), which must stay flat;
//   - binwalk's signature scan of the 100 MB files, where Debian's binwalk is installed.
// The goal: at least 1 GB/s.
// Each search runs in a fresh process of this program (`finder_bench --search FILE`), so that its
// peak memory is that of a search, not of making the files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/card/file_streams.h"
#include "sound/stream_finder.h"

extern char** environ;

namespace {

constexpr std::int64_t megabyte = 1'000'000;

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Searches a file twice and prints the better speed, the streams found and the peak memory.
int search_file(const char* path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        std::perror(path);
        return 1;
    }
    double best = 0;
    std::size_t streams = 0;
    bool failed = false;
    for (int run = 0; run < 2; ++run) {
        const auto start = std::chrono::steady_clock::now();
        sound::StreamFinder finder;
        sound::stream_finder_start(finder, pc::card::host_stream(fd), st.st_size);
        sound::FoundStream found;
        streams = 0;
        while (sound::stream_finder_next(finder, found))
            ++streams;
        failed = finder.failed;
        const double seconds = seconds_since(start);
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    ::close(fd);
    // The peak of the whole process: its libraries, and the finder's window of 2 MiB.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%9.0f MB/s  %6zu streams%s  peak %5.1f MB\n", static_cast<double>(st.st_size) / megabyte / best,
                streams, failed ? " (the search failed)" : "", usage.ru_maxrss / 1024.0);
    return failed ? 1 : 0;
}

// Runs a program with its output sent to /dev/null (when `quiet`); its exit status, or -1.
int run(const std::vector<std::string>& words, bool quiet)
{
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A fast generator of random bytes (splitmix64), the same sequence for the same seed.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    void fill(std::uint8_t* to, std::size_t count)
    {
        for (std::size_t i = 0; i < count; i += 8) {
            const std::uint64_t v = next();
            std::memcpy(to + i, &v, std::min<std::size_t>(8, count - i));
        }
    }
};

// Each megabyte of the mix: zeros, text, random bytes and more text in runs of a few kilobytes,
// as data files, resources and programs hold them.
void fill_mix(Random& random, std::uint8_t* to, std::size_t count)
{
    static const char text[] =
        "Sound Blaster found at port 220h. Creative Voice File and CTMF music loaded from SOUND.DAT. "
        "Press any key to continue, Ctrl-C to quit. Copyright (C) 1992 Creative Labs; Ctrl-Break. ";
    std::size_t at = 0;
    while (at < count) {
        const std::size_t run = std::min<std::size_t>(count - at, 1024 + random.next() % 8192);
        switch (random.next() % 4) {
        case 0: std::memset(to + at, 0, run); break;
        case 1: random.fill(to + at, run); break;
        default:
            for (std::size_t i = 0; i < run; ++i)
                to[at + i] = static_cast<std::uint8_t>(text[(at + i) % (sizeof text - 1)]);
        }
        at += run;
    }
}

bool make_file(const std::string& path, std::int64_t size, bool mix)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    Random random{mix ? 7u : 1u};
    std::vector<std::uint8_t> piece(4 * megabyte);
    bool written = true;
    for (std::int64_t at = 0; at < size && written; at += static_cast<std::int64_t>(piece.size())) {
        const auto count = static_cast<std::size_t>(std::min<std::int64_t>(size - at, static_cast<std::int64_t>(piece.size())));
        if (mix)
            fill_mix(random, piece.data(), count);
        else
            random.fill(piece.data(), count);
        written = ::write(fd, piece.data(), count) == static_cast<ssize_t>(count);
    }
    return ::close(fd) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--search") == 0)
        return search_file(argv[2]);

    char folder_name[] = "/tmp/finder-bench-XXXXXX";
    if (!::mkdtemp(folder_name)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = folder_name;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const bool binwalk = run({"binwalk", "--help"}, true) >= 0;
    int status = 0;
    std::printf("stream finder over data with no stream (goal: at least 1000 MB/s, peak memory flat)\n");
    for (const bool mix : {false, true}) {
        for (const std::int64_t size : {100 * megabyte, 1000 * megabyte}) {
            const std::string path = folder + (mix ? "/mix" : "/random");
            if (!make_file(path, size, mix)) {
                std::printf("cannot write %s\n", path.c_str());
                status = 1;
                break;
            }
            std::printf("%-7s %5lld MB: ", mix ? "mix" : "random", static_cast<long long>(size / megabyte));
            std::fflush(stdout);
            if (run({self, "--search", path}, false) != 0)
                status = 1;
            if (size == 100 * megabyte) {
                if (binwalk) {
                    const auto start = std::chrono::steady_clock::now();
                    const int result = run({"binwalk", "--signature", "--quiet", path}, true);
                    std::printf("%-7s %5lld MB: binwalk --signature: %.1f MB/s%s\n", mix ? "mix" : "random",
                                static_cast<long long>(size / megabyte), 100.0 / seconds_since(start),
                                result == 0 ? "" : " (binwalk failed)");
                } else {
                    std::printf("binwalk is not installed (Debian package binwalk): no comparison\n");
                }
            }
            std::filesystem::remove(path);
        }
    }
    std::filesystem::remove_all(folder);
    return status;
}
