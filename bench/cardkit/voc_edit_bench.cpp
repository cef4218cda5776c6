// Joining and trimming a 1 GB voice file with cardkit, beside cat reading the same file and cp
// copying it: the time each takes and its peak resident memory. Prints figures:
//   voc_edit_bench [GB]
// The files are made in the temporary folder (8-bit PCM at 22050 Hz, and a quarter of the size
// in 4-bit ADPCM, whose every byte is decoded on the way) and removed afterwards.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

using Figures = bench::ChildRun;

// Runs a program to its end, its output to /dev/null.
Figures run(const std::vector<std::string>& args)
{
    return bench::run_child(args);
}

void report(const char* what, const Figures& f, double gigabytes)
{
    std::printf("%-50s %6.2f s  %6.0f MB/s  peak %5.1f MB%s\n", what, f.wall_seconds, gigabytes * 1024 / f.wall_seconds,
                f.peak_mb, f.status == 0 ? "" : "  (FAILED)");
}

void put_block_head(std::FILE* out, std::uint8_t type, std::uint32_t length)
{
    const std::uint8_t head[4] = {type, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length >> 16)};
    std::fwrite(head, 1, 4, out);
}

// A voice file of `bytes` sound bytes: a type-1 block, then continuation blocks of 16 MB.
void make_file(const std::string& path, std::int64_t bytes, std::uint8_t pack)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const std::uint8_t header[26] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
                                     'e', ' ', 'F', 'i', 'l', 'e', 0x1A, 26, 0, 0x0A, 0x01, 0x29, 0x11};
    std::fwrite(header, 1, sizeof header, out);
    std::mt19937 random(1);
    std::vector<std::uint8_t> noise(1 << 20);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(128 + static_cast<int>(random() % 64) - 32);
    constexpr std::uint32_t largest = 0xFFFFFF;
    bool first = true;
    while (bytes > 0) {
        const auto length = static_cast<std::uint32_t>(std::min<std::int64_t>(bytes, largest - (first ? 2 : 0)));
        put_block_head(out, first ? 1 : 2, length + (first ? 2 : 0));
        if (first) {
            const std::uint8_t fields[2] = {211, pack}; // 22222 Hz
            std::fwrite(fields, 1, 2, out);
        }
        for (std::uint32_t done = 0; done < length;) {
            const std::uint32_t n = std::min<std::uint32_t>(length - done, static_cast<std::uint32_t>(noise.size()));
            std::fwrite(noise.data(), 1, n, out);
            done += n;
        }
        bytes -= length;
        first = false;
    }
    std::fputc(0, out);
    std::fclose(out);
}

} // namespace

int main(int argc, char** argv)
{
    const double gigabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const std::string cardkit = std::string(VOX_BUILD_DIR) + "/cardkit";
    const fs::path folder = fs::temp_directory_path() / ("voc_edit_bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string pcm = (folder / "PCM.VOC").string();
    const std::string adpcm = (folder / "ADPCM.VOC").string();
    const std::string small = (folder / "SMALL.VOC").string();
    const std::string out = (folder / "OUT.VOC").string();
    make_file(pcm, static_cast<std::int64_t>(gigabytes * (1 << 30)), 0);
    make_file(adpcm, static_cast<std::int64_t>(gigabytes * (1 << 28)), 1);
    make_file(small, 1 << 20, 0);
    const double pcm_seconds = gigabytes * (1 << 30) / 22222;
    std::printf("voice files: %.2f GB of 8-bit PCM at 22222 Hz (%.1f hours), %.2f GB of 4-bit ADPCM\n", gigabytes,
                pcm_seconds / 3600, gigabytes / 4);

    run({"/bin/cat", pcm}); // the file into the page cache, as it is for what follows
    report("cat PCM.VOC > /dev/null", run({"/bin/cat", pcm}), gigabytes);
    report("cp PCM.VOC COPY.VOC", run({"/bin/cp", pcm, (folder / "COPY.VOC").string()}), gigabytes);
    fs::remove(folder / "COPY.VOC");
    report("cardkit trim SMALL.VOC OUT.VOC (1 MB: the baseline)", run({cardkit, "trim", small, out, "--force"}),
           1.0 / 1024);
    report("cardkit join OUT.VOC PCM.VOC SMALL.VOC", run({cardkit, "join", out, pcm, small, "--force"}), gigabytes);
    const std::string from = std::to_string(pcm_seconds * 0.05);
    const std::string to = std::to_string(pcm_seconds * 0.95);
    report("cardkit trim PCM.VOC OUT.VOC (5% to 95%)", run({cardkit, "trim", pcm, out, "--from", from, "--to", to, "--force"}),
           gigabytes);
    report("cat ADPCM.VOC > /dev/null", run({"/bin/cat", adpcm}), gigabytes / 4);
    const double adpcm_seconds = gigabytes * (1 << 28) * 2 / 22222;
    report("cardkit trim ADPCM.VOC OUT.VOC (5% to 95%)",
           run({cardkit, "trim", adpcm, out, "--from", std::to_string(adpcm_seconds * 0.05), "--to",
                std::to_string(adpcm_seconds * 0.95), "--force"}),
           gigabytes / 4);
    fs::remove_all(folder);
    return 0;
}
