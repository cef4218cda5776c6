// `cardkit render` of a music file against adplay, the reference player, side by side: both
// with libadplug's Nuked OPL3 core, both writing a 44100 Hz 16-bit stereo WAV file. The two run
// in turn, so that the load of the machine falls on both alike. Prints figures:
//   render_vs_adplay_bench [runs] [music file]
// (5 runs of 2.cmf unless told). For each program the median wall and CPU time (user and system,
// of the child process), and the medians of the runs' ratios cardkit / adplay; the goal is a
// ratio of at most 0.85. adplay comes from Debian's package of that name: without it the
// benchmark says so and skips.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "child_run.h"

namespace fs = std::filesystem;

namespace {

struct Timing {
    double wall = 0; // seconds
    double cpu = 0;
};

// Runs the program with its output thrown away; false when it could not run or failed.
bool run(const std::vector<std::string>& args, Timing& timing)
{
    const bench::ChildRun child = bench::run_child(args);
    timing.wall = child.wall_seconds;
    timing.cpu = child.cpu_seconds;
    return child.status == 0;
}

// Seconds of sound in a 44100 Hz 16-bit stereo WAV file with a 44-byte header.
double wav_seconds(const fs::path& file)
{
    std::error_code error;
    const auto bytes = fs::file_size(file, error);
    return error || bytes < 44 ? 0 : static_cast<double>(bytes - 44) / 4 / 44100;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string song = argc > 2 ? argv[2] : std::string(VOX_TESTDATA_DIR) + "/cmf/2.cmf";
    const std::string adplay = bench::find_program("adplay");
    if (adplay.empty()) {
        std::printf("render_vs_adplay: skipped, adplay is not installed (Debian package adplay)\n");
        return 0;
    }
    std::string pattern = (fs::temp_directory_path() / "vox-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = pattern;
    const fs::path ours_wav = dir / "OURS.WAV", their_wav = dir / "ADPLAY.WAV";
    const std::vector<std::string> ours = {VOX_CARDKIT, "render", song, "-o", ours_wav.string()};
    const std::vector<std::string> theirs = {adplay, "-O", "disk", "-d", their_wav.string(), "-e", "nuked", "-f", "44100",
                                             "--16bit", "--stereo", "-o", "-q", song};
    std::vector<double> our_wall, our_cpu, their_wall, their_cpu, wall_ratio, cpu_ratio;
    for (int i = 0; i < runs; ++i) {
        Timing a, b;
        if (!run(ours, a) || !run(theirs, b)) {
            std::printf("render_vs_adplay: a run failed\n");
            fs::remove_all(dir);
            return 1;
        }
        our_wall.push_back(a.wall);
        our_cpu.push_back(a.cpu);
        their_wall.push_back(b.wall);
        their_cpu.push_back(b.cpu);
        wall_ratio.push_back(a.wall / b.wall);
        cpu_ratio.push_back(a.cpu / b.cpu);
        std::printf("run %d: cardkit %.2f s wall %.2f s cpu, adplay %.2f s wall %.2f s cpu\n", i + 1, a.wall, a.cpu, b.wall,
                    b.cpu);
    }
    const double music = wav_seconds(ours_wav);
    std::printf("%s: %.1f s of music (adplay's file %.1f s), %d runs each, medians:\n", fs::path(song).filename().c_str(),
                music, wav_seconds(their_wav), runs);
    using bench::median;
    std::printf("cardkit render: %.2f s wall, %.2f s cpu (%.1fx real time by cpu)\n", median(our_wall), median(our_cpu),
                music / median(our_cpu));
    std::printf("adplay:         %.2f s wall, %.2f s cpu (%.1fx real time by cpu)\n", median(their_wall),
                median(their_cpu), music / median(their_cpu));
    std::printf("ratio cardkit / adplay: %.3f by wall time, %.3f by cpu time (goal: at most 0.85)\n", median(wall_ratio),
                median(cpu_ratio));
    fs::remove_all(dir);
    return 0;
}
