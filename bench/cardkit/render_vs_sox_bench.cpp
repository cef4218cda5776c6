// `cardkit render` of a 60 s voice file at 8000 Hz to 44100 Hz against `sox` converting the same
// sound (as a WAV file) to 44100 Hz, side by side; both convert band-limited through libsoxr at
// its high quality. The two run in turn, so that the load of the machine falls on both alike.
// Prints figures:
//   render_vs_sox_bench [runs]
// (9 runs unless told). For each program the median wall and CPU time of a run, and the ratios
// cardkit / sox; the goal is a ratio of at most 1. cardkit writes stereo (as the card kit plays
// it), sox the mono of its input: cardkit writes twice the bytes. sox comes from Debian's package
// of that name: without it the benchmark says so and skips.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_run.h"

namespace fs = std::filesystem;

namespace {

void put(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>(value >> (8 * i)));
}

// 60 s of 8-bit sound at 8000 Hz (a tone and noise), as a voice file and as a WAV file.
void make_files(const fs::path& voc, const fs::path& wav)
{
    std::vector<std::uint8_t> samples(8000 * 60);
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        samples[i] = static_cast<std::uint8_t>(128 + 80 * std::sin(static_cast<double>(i) * 0.37) + static_cast<int>(noise >> 28) - 8);
    }
    std::ofstream v(voc, std::ios::binary);
    v.write("Creative Voice File\x1A", 20);
    put(v, 26, 2);
    put(v, 0x010A, 2);
    put(v, 0x1129, 2);
    v.put(1);
    put(v, static_cast<std::uint32_t>(samples.size() + 2), 3);
    v.put(static_cast<char>(131)); // 8000 Hz
    v.put(0);
    v.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
    v.put(0);
    std::ofstream w(wav, std::ios::binary);
    w.write("RIFF", 4);
    put(w, static_cast<std::uint32_t>(36 + samples.size()), 4);
    w.write("WAVEfmt ", 8);
    for (const auto& [value, bytes] : std::vector<std::pair<std::uint32_t, int>>{{16, 4}, {1, 2}, {1, 2}, {8000, 4}, {8000, 4}, {1, 2}, {8, 2}})
        put(w, value, bytes);
    w.write("data", 4);
    put(w, static_cast<std::uint32_t>(samples.size()), 4);
    w.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string sox = bench::find_program("sox");
    if (sox.empty()) {
        std::printf("render_vs_sox: skipped, sox is not installed (Debian package sox)\n");
        return 0;
    }
    std::string pattern = (fs::temp_directory_path() / "voxsox-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    make_files(dir / "in.voc", dir / "in.wav");
    const std::vector<std::string> ours = {VOX_CARDKIT, "render", (dir / "in.voc").string(), "-o", (dir / "ours.wav").string()};
    const std::vector<std::string> theirs = {sox, (dir / "in.wav").string(), "-r", "44100", (dir / "theirs.wav").string()};
    std::vector<double> our_wall, our_cpu, their_wall, their_cpu;
    bool failed = bench::run_child(ours).status != 0 || bench::run_child(theirs).status != 0; // warm the caches
    for (int i = 0; i < runs && !failed; ++i) {
        const bench::ChildRun a = bench::run_child(ours), b = bench::run_child(theirs);
        failed = a.status != 0 || b.status != 0;
        our_wall.push_back(a.wall_seconds), our_cpu.push_back(a.cpu_seconds);
        their_wall.push_back(b.wall_seconds), their_cpu.push_back(b.cpu_seconds);
    }
    const auto ours_bytes = fs::exists(dir / "ours.wav") ? fs::file_size(dir / "ours.wav") : 0;
    const auto theirs_bytes = fs::exists(dir / "theirs.wav") ? fs::file_size(dir / "theirs.wav") : 0;
    fs::remove_all(dir);
    if (failed) {
        std::printf("render_vs_sox: a run failed\n");
        return 1;
    }
    using bench::median;
    std::printf("60 s at 8000 Hz to 44100 Hz, %d runs each, medians:\n", runs);
    std::printf("cardkit render: %.1f ms wall, %.1f ms cpu (%ju bytes, stereo)\n", 1000 * median(our_wall), 1000 * median(our_cpu),
                static_cast<std::uintmax_t>(ours_bytes));
    std::printf("sox -r 44100:   %.1f ms wall, %.1f ms cpu (%ju bytes, mono)\n", 1000 * median(their_wall), 1000 * median(their_cpu),
                static_cast<std::uintmax_t>(theirs_bytes));
    std::printf("ratio cardkit / sox: %.2f by wall time, %.2f by cpu time (goal: at most 1)\n", median(our_wall) / median(their_wall),
                median(our_cpu) / median(their_cpu));
    return 0;
}
