// `cardkit render FILE... -d DIR -j 2` against one `cardkit render FILE -o OUT` per file, as a
// script would run it, on the same files and the same two cores. Prints figures:
//   batch_render_bench [files]
// (740 unless told: the project's voice files in turn, with one of its music files in every
// 74). The process and its children are held to two cores. For each way the wall time, and the
// ratio batch / one call per file; the goal is at most 0.55. The batch's peak memory beside one
// render's shows that the jobs do not grow with the number of files.
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"

namespace fs = std::filesystem;

namespace {

// Holds this process, and so its children, to the first two cores it may use.
bool two_cores()
{
    cpu_set_t allowed, chosen;
    CPU_ZERO(&chosen);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    return taken == 2 && ::sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 740;
    if (!two_cores()) {
        std::printf("batch_render: skipped, this machine has fewer than two cores to give\n");
        return 0;
    }
    std::vector<fs::path> voices, songs;
    for (const auto& entry : fs::directory_iterator(std::string(VOX_TESTDATA_DIR) + "/voc"))
        voices.push_back(entry.path());
    for (const char* song : {"2.cmf", "michaeld.cmf", "sndtrack.cmf"})
        songs.push_back(std::string(VOX_TESTDATA_DIR) + "/cmf/" + song);
    std::sort(voices.begin(), voices.end());

    std::string pattern = (fs::temp_directory_path() / "voxbatch-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "one");
    std::vector<std::string> inputs;
    for (int i = 0; i < count; ++i) {
        const bool song = i % 74 == 73;
        const fs::path& source = song ? songs[static_cast<std::size_t>(i / 74) % songs.size()]
                                      : voices[static_cast<std::size_t>(i) % voices.size()];
        char name[32];
        std::snprintf(name, sizeof name, "f%04d%s", i, song ? ".cmf" : ".voc");
        fs::copy_file(source, dir / "in" / name);
        inputs.push_back((dir / "in" / name).string());
    }

    double one_by_one = 0, one_peak = 0;
    int failed = 0;
    for (const std::string& input : inputs) {
        const std::string output = (dir / "one" / fs::path(input).stem()).string() + ".wav";
        const bench::ChildRun run = bench::run_child({VOX_CARDKIT, "render", input, "-o", output});
        one_by_one += run.wall_seconds;
        one_peak = std::max(one_peak, run.peak_mb);
        failed += run.status != 0;
    }
    std::vector<std::string> batch = {VOX_CARDKIT, "render"};
    batch.insert(batch.end(), inputs.begin(), inputs.end());
    for (const char* word : {"-d", "", "-j", "2"})
        batch.push_back(word);
    batch[batch.size() - 3] = (dir / "batch").string();
    const bench::ChildRun together = bench::run_child(batch);

    int differ = 0;
    for (const auto& entry : fs::directory_iterator(dir / "one")) {
        const fs::path other = dir / "batch" / entry.path().filename();
        differ += !fs::exists(other) || fs::file_size(other) != fs::file_size(entry.path());
    }
    fs::remove_all(dir);
    if (failed || together.status != 0 || differ) {
        std::printf("batch_render: %d single renders and the batch (status %d) failed, %d outputs differ\n", failed,
                    together.status, differ);
        return 1;
    }
    std::printf("%d files (%d music), on 2 cores:\n", count, count / 74);
    std::printf("one cardkit render per file: %.2f s wall, peak %.1f MB\n", one_by_one, one_peak);
    std::printf("cardkit render -d DIR -j 2:  %.2f s wall, peak %.1f MB\n", together.wall_seconds, together.peak_mb);
    std::printf("ratio batch / one per file: %.2f (goal: at most 0.55)\n", together.wall_seconds / one_by_one);
    return 0;
}
