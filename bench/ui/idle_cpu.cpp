// CPU used by the workbench left alone for ten seconds in a real terminal (budget: under 1% of
// one core, i.e. under 100 ms of CPU time).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "support/tmux.h"

namespace {

// User plus system CPU time of a process, in seconds.
double cpu_seconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i)
        fields >> skip;
    long utime = 0, stime = 0;
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main()
{
    auto t = test::tmux_start(80, 25, {{"SDL_AUDIODRIVER", "dummy"}});
    test::tmux_line(t, std::string(VOX_BUILD_DIR) + "/voxbench");
    if (!test::tmux_wait_for(t, "Sonatrix V1")) {
        std::puts("voxbench did not start");
        return 1;
    }
    if (test::tmux_wait_for(t, "Card not found", 500))
        test::tmux_keys(t, {"Enter"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int pid = test::tmux_child_pid(t);
    const double before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = cpu_seconds(pid) - before;
    test::tmux_stop(t);
    std::printf("idle for 10 s: %.0f ms of CPU, %.2f%% of one core (budget under 1%%)\n", used * 1000, used * 10);
    return used < 0.1 ? 0 : 1;
}
