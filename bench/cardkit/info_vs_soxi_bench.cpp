// `cardkit info` of a small voice file against `soxi` of the same file, side by side: what one
// call costs a script that runs the tool once per file, which is mostly starting the program.
// The two run in turn, so that the load of the machine falls on both alike. Prints figures:
//   info_vs_soxi_bench [calls] [voice file]
// (300 calls of jetpack-adpcm2.voc unless told). For each program the median wall and CPU time
// of a call (user and system, of the child process), and the ratios cardkit / soxi; the goal is
// a ratio of at most 1.2. soxi comes from Debian's package sox: without it the benchmark says
// so and skips.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

struct Calls {
    std::vector<double> wall; // seconds per call
    std::vector<double> cpu;
};

// Runs the program once more; false when it could not run or failed.
bool call(const std::vector<std::string>& args, Calls& calls)
{
    const bench::ChildRun child = bench::run_child(args);
    calls.wall.push_back(child.wall_seconds);
    calls.cpu.push_back(child.cpu_seconds);
    return child.status == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const std::string voice = argc > 2 ? argv[2] : std::string(VOX_TESTDATA_DIR) + "/voc/jetpack-adpcm2.voc";
    const std::string soxi = bench::find_program("soxi");
    if (soxi.empty()) {
        std::printf("info_vs_soxi: skipped, soxi is not installed (Debian package sox)\n");
        return 0;
    }
    const std::vector<std::string> ours = {VOX_CARDKIT, "info", voice};
    const std::vector<std::string> theirs = {soxi, voice};
    Calls warm_up, cardkit, sox;
    if (!call(ours, warm_up) || !call(theirs, warm_up)) {
        std::printf("info_vs_soxi: a call failed\n");
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        if (!call(ours, cardkit) || !call(theirs, sox)) {
            std::printf("info_vs_soxi: a call failed\n");
            return 1;
        }
    }
    using bench::median;
    const auto ms = [](const std::vector<double>& seconds) { return 1000 * median(seconds); };
    std::printf("%s: %d calls each, medians per call:\n", voice.substr(voice.find_last_of('/') + 1).c_str(), count);
    std::printf("cardkit info: %.2f ms wall, %.2f ms cpu\n", ms(cardkit.wall), ms(cardkit.cpu));
    std::printf("soxi:         %.2f ms wall, %.2f ms cpu\n", ms(sox.wall), ms(sox.cpu));
    std::printf("ratio cardkit / soxi: %.2f by wall time, %.2f by cpu time (goal: at most 1.2)\n",
                median(cardkit.wall) / median(sox.wall), median(cardkit.cpu) / median(sox.cpu));
    return 0;
}
