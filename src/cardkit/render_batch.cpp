// cardkit render FILE... -d DIR: many files rendered at once, each into DIR under its own base
// name, by a few jobs that take the next file as they finish one. Every render streams (a voice
// file is read as it plays, a music file is at most largest_input_file), so memory stays that of
// the jobs running, whatever the number of files.
#include <sched.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "cardkit/cardkit.h"
#include "cardkit/render.h"
#include "cardkit/texts.h"

namespace cardkit {

namespace {

using Clock = std::chrono::steady_clock;

struct Batch {
    const std::vector<std::string>* files = nullptr;
    std::vector<std::string> outputs;  // where each file goes
    std::vector<std::string> refusals; // why a file is not rendered at all, found before the start
    std::vector<std::size_t> order;    // the files in the order the jobs take them
    std::set<std::pair<dev_t, ino_t>> inputs;
    const RenderOptions* options = nullptr;
    std::atomic<std::size_t> next{0};

    // The rest is shared by the jobs under `lock`.
    std::mutex lock;
    std::size_t done = 0;
    std::size_t failed = 0;
    std::string current; // the file a job took last
    bool progress = false;
    Clock::time_point start = Clock::now();
    Clock::time_point shown{};
};

// The jobs to run unless told: as many as the cores this process may use.
int cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int count = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    return std::clamp(count, 1, 64);
}

std::string clock_text(double seconds)
{
    const long s = static_cast<long>(seconds + 0.5);
    return s >= 3600 ? format("%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60) : format("%ld:%02ld", s / 60, s % 60);
}

// Cuts a UTF-8 text to `columns` characters.
std::string cut_to(const std::string& text, std::size_t columns)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (characters++ == columns)
            return text.substr(0, i);
    }
    return text;
}

// The progress line, redrawn in place: "cardkit: 12 of 740 files, 0:04, 3:58 left: NAME", no
// wider than the terminal so that it never wraps. Under the lock.
void show_progress(Batch& b, bool now)
{
    const Clock::time_point at = Clock::now();
    if (!b.progress || (!now && at - b.shown < std::chrono::milliseconds(100)))
        return;
    b.shown = at;
    const double elapsed = std::chrono::duration<double>(at - b.start).count();
    const std::size_t total = b.files->size();
    std::string line = format("cardkit: %zu of %zu files, %s", b.done, total, clock_text(elapsed).c_str());
    if (b.done > 0 && b.done < total)
        line += ", " + clock_text(elapsed / static_cast<double>(b.done) * static_cast<double>(total - b.done)) + " left";
    if (!b.current.empty())
        line += ": " + b.current;
    winsize size{};
    const std::size_t width = ::ioctl(2, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 ? size.ws_col - 1 : 79;
    line = "\r\033[K" + cut_to(line, width);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    output_progress_shown = 1;
}

void clear_progress(Batch& b)
{
    if (b.progress && output_progress_shown) {
        std::fputs("\r\033[K", stderr);
        output_progress_shown = 0;
    }
}

bool is_an_input(const Batch& b, const std::string& output)
{
    struct stat st{};
    return ::stat(output.c_str(), &st) == 0 && b.inputs.count({st.st_dev, st.st_ino}) != 0;
}

std::string render_one(Batch& b, std::size_t i)
{
    if (!b.refusals[i].empty())
        return b.refusals[i];
    const std::string& file = (*b.files)[i];
    const std::string& output = b.outputs[i];
    if (is_an_input(b, output))
        return shown_name(output) + " is one of the inputs; the output must be another file";
    InputFile in;
    OutputFile out;
    std::string problem = input_open(in, file);
    if (problem.empty())
        problem = output_open(out, output, true, {file}, render_access(*b.options));
    if (problem.empty())
        problem = render_file(in, out, *b.options, nullptr);
    if (problem.empty())
        problem = output_finish(out);
    return problem;
}

void run_jobs(Batch& b)
{
    for (std::size_t next; (next = b.next++) < b.order.size();) {
        const std::size_t i = b.order[next];
        {
            const std::lock_guard<std::mutex> hold(b.lock);
            b.current = shown_name((*b.files)[i]);
            show_progress(b, false);
        }
        const std::string problem = render_one(b, i);
        const std::lock_guard<std::mutex> hold(b.lock);
        ++b.done;
        if (!problem.empty()) {
            ++b.failed;
            clear_progress(b);
            std::fprintf(stderr, "cardkit: %s\n", problem.c_str());
        }
        show_progress(b, !problem.empty());
    }
}

// A music file's byte takes about this many times as long to render as a voice file's.
constexpr double music_weight = 1000;

bool music_name(const std::string& name)
{
    return name.size() >= 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".cmf") == 0;
}

// Where each file goes, and the files that cannot go anywhere: standard input, which has no
// name, and a second file whose output name another took.
void plan(Batch& b, const std::string& dir, const std::string& extension, std::size_t jobs)
{
    const std::size_t count = b.files->size();
    b.outputs.resize(count);
    b.refusals.resize(count);
    std::map<std::string, std::size_t> taken;
    std::vector<double> cost(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& file = (*b.files)[i];
        struct stat st{};
        if (file != "-" && ::stat(file.c_str(), &st) == 0) {
            b.inputs.emplace(st.st_dev, st.st_ino);
            cost[i] = static_cast<double>(st.st_size) * (music_name(file) ? music_weight : 1);
        }
        const std::filesystem::path name = std::filesystem::path(file).filename();
        if (file == "-" || name.empty() || name == "." || name == "..") {
            b.refusals[i] = file == "-" ? "standard input has no name to render into a folder; use -o"
                                        : shown_name(file) + " names no file";
            continue;
        }
        b.outputs[i] = (std::filesystem::path(dir) / name.stem()).string() + extension;
        const auto [first, fresh] = taken.emplace(b.outputs[i], i);
        if (!fresh)
            b.refusals[i] = shown_name(file) + ": " + shown_name(b.outputs[i]) + " is the output of " +
                            shown_name((*b.files)[first->second]) + " already";
    }
    b.order.resize(count);
    std::iota(b.order.begin(), b.order.end(), 0);
    // Jobs side by side take the longest files first, so that none is left with a long one when
    // the others are done; one job goes in the order given.
    if (jobs > 1)
        std::stable_sort(b.order.begin(), b.order.end(), [&](std::size_t x, std::size_t y) { return cost[x] > cost[y]; });
}

} // namespace

int render_batch(const std::vector<std::string>& files, const std::string& dir, const RenderOptions& o, int jobs)
{
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || ::mkdir(dir.c_str(), 0777) != 0)
            return fail("cannot make the folder " + shown_name(dir) + ": " + std::strerror(errno));
    } else if (!S_ISDIR(st.st_mode)) {
        return fail(shown_name(dir) + " is no folder");
    }
    Batch b;
    b.files = &files;
    b.options = &o;
    b.progress = ::isatty(2) != 0;
    const std::size_t count = std::min(static_cast<std::size_t>(jobs > 0 ? jobs : cores()), files.size());
    plan(b, dir, o.format == SoundFormat::flac ? ".flac" : ".wav", count);
    // What is finished stays when the run is stopped; only the files in the making go.
    output_stop_message = "cardkit: stopped; the files rendered so far are kept\n";
    {
        std::vector<std::jthread> workers;
        for (std::size_t j = 1; j < count; ++j)
            workers.emplace_back([&b] { run_jobs(b); });
        run_jobs(b);
    }
    clear_progress(b);
    const std::size_t rendered = files.size() - b.failed;
    const char* noun = files.size() == 1 ? "file" : "files";
    const std::string into = shown_name(dir) + " in " + clock_text(std::chrono::duration<double>(Clock::now() - b.start).count());
    if (b.failed == 0)
        std::fprintf(stderr, "cardkit: %zu %s rendered into %s\n", rendered, noun, into.c_str());
    else
        std::fprintf(stderr, "cardkit: %zu of %zu %s rendered into %s; %zu failed\n", rendered, files.size(), noun,
                     into.c_str(), b.failed);
    return b.failed == 0 ? 0 : 1;
}

} // namespace cardkit
