// Memory while a 1 GB voice file plays: the driver streams it through a bounded ring, so the
// process's resident size stays where it started. Prints figures:
//   voice_memory_bench [GB] [seconds of live playback]
// The file is made sparse in the temporary folder (a header, then 16 MB blocks of silence' bytes
// the disk never stores) and removed afterwards. Playback runs on SDL's dummy driver unless
// SDL_AUDIODRIVER says otherwise; then the whole file is decoded as fast as possible.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pc/card/audio_output.h"
#include "pc/card/card_interface.h"
#include "pc/card/driver.h"
#include "pc/card/file_streams.h"
#include "pc/card/voice_driver.h"
#include "pc/card/voice_render.h"

namespace {

// A /proc/self/status figure in MB ("VmRSS", "VmHWM").
double status_mb(const char* field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::strlen(field) + 1) / 1024.0;
    return 0;
}

void put(int fd, std::int64_t offset, const std::vector<std::uint8_t>& bytes)
{
    if (pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
        std::perror("write"), std::exit(1);
}

std::vector<std::uint8_t> block_head(std::uint8_t type, std::uint32_t length)
{
    return {type, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length >> 16)};
}

// A voice file of `bytes` 8-bit samples at 44100 Hz: one type-9 block, then continuations.
void make_file(const std::string& path, std::int64_t bytes)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    const std::string sig = "Creative Voice File\x1A";
    std::vector<std::uint8_t> header(sig.begin(), sig.end());
    header.insert(header.end(), {26, 0, 0x14, 0x01, 0x1F, 0x11});
    put(fd, 0, header);
    constexpr std::uint32_t largest = 0xFFFFFF;
    std::int64_t at = 26;
    auto nine = block_head(9, largest);
    nine.insert(nine.end(), {0x44, 0xAC, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0}); // 44100 Hz, 8 bits, mono, PCM
    put(fd, at, nine);
    std::int64_t left = bytes - (largest - 12);
    at += 4 + largest;
    while (left > 0) {
        const auto length = static_cast<std::uint32_t>(std::min<std::int64_t>(left, largest));
        put(fd, at, block_head(2, length));
        at += 4 + length;
        left -= length;
    }
    put(fd, at, {0});
    ::close(fd);
}

std::uint16_t voice(int function, std::uint16_t ax = 0, void* address = nullptr)
{
    DriverRegs r;
    r.bx = static_cast<std::uint16_t>(function);
    r.ax = ax;
    r.address = address;
    ctvdsk(r);
    return r.ax;
}

} // namespace

int main(int argc, char** argv)
{
    const double gigabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const double live_seconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::string path = (std::filesystem::temp_directory_path() / "voice_memory_bench.voc").string();
    make_file(path, static_cast<std::int64_t>(gigabytes * (1 << 30)));
    std::printf("voice file: %.2f GB of 8-bit samples at 44100 Hz (%.1f hours)\n", gigabytes,
                gigabytes * (1 << 30) / 44100 / 3600);
    std::printf("resident before playing: %.1f MB\n", status_mb("VmRSS:"));

    // Live playback through the driver, as the workbench plays it.
    if (!(card_scan() & CARD_VOICE)) {
        std::fprintf(stderr, "no audio output\n");
        return 1;
    }
    std::atomic<std::int16_t> status{0};
    voice(3, 16);
    voice(5, 0, &status);
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (pc::card::voice_play_stream(pc::card::host_stream(fd)) != 0) {
        std::fprintf(stderr, "cannot play\n");
        return 1;
    }
    std::printf("live playback (resident MB every second):");
    for (int s = 0; s < static_cast<int>(live_seconds); ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::printf(" %.1f", status_mb("VmRSS:"));
        std::fflush(stdout);
    }
    voice(8);
    while (status.load() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    voice(9);
    ::close(fd);
    std::printf("\n");

    // The whole file, decoded and converted for output as fast as it goes.
    const int whole = ::open(path.c_str(), O_RDONLY);
    pc::card::VoiceRender render;
    pc::card::voice_render_open(render, pc::card::host_stream(whole), 44100, true);
    std::vector<std::int16_t> out;
    std::int32_t marker;
    std::int64_t next_report = 0;
    const auto start = std::chrono::steady_clock::now();
    std::printf("decoding the whole file (resident MB every 128 MB of file):");
    while (pc::card::voice_render_next(render, out, marker)) {
        out.clear();
        if (render.reader.offset >= next_report) {
            std::printf(" %.1f", status_mb("VmRSS:"));
            std::fflush(stdout);
            next_report += 128 << 20;
        }
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(whole);
    std::printf("\ndecoded %.2f GB in %.1f s (%.0fx real time); peak resident %.1f MB\n",
                static_cast<double>(render.reader.offset) / (1 << 30), took,
                static_cast<double>(render.reader.offset) / 44100 / took, status_mb("VmHWM:"));
    std::filesystem::remove(path);
    pc::audio::close_output();
    return 0;
}
