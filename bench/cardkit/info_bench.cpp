// cardkit info on 1 GB voice files: the time it takes and its peak memory. Prints figures:
//   info_bench [GB]
// The files are made in the temporary folder and removed afterwards: 8-bit PCM in blocks of
// 16 MB and 4-bit ADPCM in blocks of a second as cardkit encode writes them, both sparse (only
// the block headers are written); and, as the worst case, blocks of 256 bytes written out in
// full, where every page of the file has to be read for its headers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t header[26] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
                                     'e', ' ', 'F', 'i', 'l', 'e', 0x1A, 26, 0, 0x0A, 0x01, 0x29, 0x11};

void put(int fd, std::int64_t at, const std::vector<std::uint8_t>& bytes)
{
    if (::pwrite(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size())) {
        std::perror("info_bench");
        std::exit(1);
    }
}

std::vector<std::uint8_t> block_head(std::uint8_t type, std::uint32_t length)
{
    return {type, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16)};
}

// A sparse voice file of `bytes` bytes: a type-1 block of `pack` at 22222 Hz, then continuation
// blocks, each of `block` bytes of sound; only the headers are written. Answers the blocks.
long make_sparse(const std::string& path, std::int64_t bytes, std::uint32_t block, std::uint8_t pack)
{
    long blocks = 0;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    put(fd, 0, std::vector<std::uint8_t>(header, header + 26));
    std::int64_t at = 26;
    for (bool first = true; at + 8 + block < bytes; first = false) {
        std::vector<std::uint8_t> head = block_head(first ? 1 : 2, block + (first ? 2 : 0));
        if (first)
            head.insert(head.end(), {211, pack});
        put(fd, at, head);
        at += static_cast<std::int64_t>(head.size()) + block;
        ++blocks;
    }
    put(fd, at, {0});
    ::close(fd);
    return blocks;
}

// A voice file of `bytes` bytes of 256-byte type-2 blocks after a type-1 block, written in full.
// Answers the blocks.
long make_small_blocks(const std::string& path, std::int64_t bytes)
{
    std::vector<std::uint8_t> piece;
    while (piece.size() < (1u << 20)) {
        const std::vector<std::uint8_t> head = block_head(2, 256);
        piece.insert(piece.end(), head.begin(), head.end());
        piece.insert(piece.end(), 256, 0x80);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::uint8_t> start(header, header + 26);
    const std::vector<std::uint8_t> first = block_head(1, 2);
    start.insert(start.end(), first.begin(), first.end());
    start.insert(start.end(), {211, 0});
    put(fd, 0, start);
    std::int64_t at = static_cast<std::int64_t>(start.size());
    for (; at + static_cast<std::int64_t>(piece.size()) < bytes; at += static_cast<std::int64_t>(piece.size()))
        put(fd, at, piece);
    put(fd, at, {0});
    ::close(fd);
    return 1 + static_cast<long>(at / 260);
}

void report(const std::string& what, const std::string& cardkit, const std::string& file)
{
    bench::run_child({cardkit, "info", file}); // the file's pages into the cache, as for cat
    const bench::ChildRun text = bench::run_child({cardkit, "info", file});
    const bench::ChildRun json = bench::run_child({cardkit, "info", "--json", file});
    std::printf("%-52s %6.3f s (CPU %5.3f s)  --json %6.3f s  peak %5.1f MB%s\n", what.c_str(), text.wall_seconds,
                text.cpu_seconds, json.wall_seconds, text.peak_mb, text.status == 0 && json.status == 0 ? "" : "  (FAILED)");
}

} // namespace

int main(int argc, char** argv)
{
    const double gigabytes = argc > 1 ? std::atof(argv[1]) : 1.0;
    const auto bytes = static_cast<std::int64_t>(gigabytes * (1 << 30));
    const std::string cardkit = std::string(VOX_BUILD_DIR) + "/cardkit";
    const fs::path folder = fs::temp_directory_path() / ("info_bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string pcm = (folder / "PCM.VOC").string();
    const std::string adpcm = (folder / "ADPCM.VOC").string();
    const std::string small = (folder / "SMALL.VOC").string();
    const long pcm_blocks = make_sparse(pcm, bytes, 0xFFFFFF - 2, 0);
    const long adpcm_blocks = make_sparse(adpcm, bytes, 11111, 1);
    const long small_blocks = make_small_blocks(small, bytes);
    std::printf("cardkit info on %.2f GB voice files (the block listing to /dev/null):\n", gigabytes);
    report("8-bit PCM, 16 MB blocks (" + std::to_string(pcm_blocks) + " blocks)", cardkit, pcm);
    report("4-bit ADPCM, 1 s blocks (" + std::to_string(adpcm_blocks) + " blocks)", cardkit, adpcm);
    report("256-byte blocks (" + std::to_string(small_blocks) + " blocks, every page)", cardkit, small);
    fs::remove_all(folder);
    return 0;
}
