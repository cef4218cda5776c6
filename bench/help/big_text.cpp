// The text viewer on a 1 GB text file: how fast the line index is built (beside `wc -l` reading
// the same file), what it costs per line, and how long scrolling and repainting take anywhere in
// the file. Goals: indexing at least half as fast as `wc -l`, at most 8 bytes a line.
//
// The file is made in a temporary folder and removed afterwards. Pass a size in MiB to use
// another size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <malloc.h>
#include <unistd.h>

#include "controls/line_index.h"
#include "controls/scroll_bar.h"
#include "controls/text_viewer.h"
#include "pc/dos/files.h"
#include "pc/dos/paths.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/dialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lines of 0 to 100 printable characters, a few of them with tabs or CR LF ends.
void make_text(const std::filesystem::path& path, std::uint64_t size)
{
    std::mt19937 random(42);
    std::string block;
    while (block.size() < (8u << 20)) {
        const int length = static_cast<int>(random() % 101);
        for (int k = 0; k < length; ++k)
            block += static_cast<char>(k % 17 == 16 ? '\t' : ' ' + random() % 95);
        block += random() % 10 == 0 ? "\r\n" : "\n";
    }
    std::ofstream out(path, std::ios::binary);
    for (std::uint64_t written = 0; written < size;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - written));
        out.write(block.data(), static_cast<std::streamsize>(n));
        written += n;
    }
}

// Bytes the program has allocated and not freed.
long allocated_bytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>(info.uordblks + info.hblkhd);
}

double best_of(int runs, const auto& run)
{
    double best = 1e9;
    for (int k = 0; k < runs; ++k)
        best = std::min(best, run());
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const std::uint64_t size = mib << 20;
    char name[] = "/tmp/vox-bigtext-XXXXXX";
    if (mkdtemp(name) == nullptr)
        return 1;
    const std::filesystem::path folder = name;
    const std::filesystem::path file = folder / "big.txt";
    make_text(file, size);
    std::string dos_path;
    pc::dos::dos_path_from_host(file.string(), dos_path);
    std::printf("file: %llu MiB of text lines (0 to 100 characters)\n", static_cast<unsigned long long>(mib));

    // Both readers work from the page cache: read the file once beforehand.
    const std::string wc = "wc -l < " + file.string() + " > /dev/null";
    if (std::system(wc.c_str()) != 0)
        return 1;
    const double wc_seconds = best_of(3, [&] {
        const auto start = Clock::now();
        return std::system(wc.c_str()) == 0 ? seconds_since(start) : 1e9;
    });

    std::int64_t lines = 0;
    std::size_t blocks = 0;
    long index_allocated = 0;
    const double index_seconds = best_of(3, [&] {
        const long before = allocated_bytes();
        const auto start = Clock::now();
        LineIndex index;
        const int handle = pc::dos::open_file(dos_path, pc::dos::ACCESS_READ);
        index_file(index, handle);
        pc::dos::close_file(handle);
        const double took = seconds_since(start);
        lines = index.line_count;
        blocks = index.blocks.size();
        index_allocated = allocated_bytes() - before;
        return took;
    });
    const double mb = static_cast<double>(size) / 1e6;
    std::printf("wc -l:         %7.3f s  %6.0f MB/s\n", wc_seconds, mb / wc_seconds);
    std::printf("line index:    %7.3f s  %6.0f MB/s  (%.2f x the time of wc -l; goal at most 2)\n", index_seconds,
                mb / index_seconds, index_seconds / wc_seconds);
    std::printf("lines:         %lld\n", static_cast<long long>(lines));
    std::printf("index memory:  %.2f bytes a line in blocks, %.2f bytes a line allocated (goal at most 8)\n",
                static_cast<double>(blocks * (sizeof(LineBlock) + sizeof(void*))) / static_cast<double>(lines),
                static_cast<double>(index_allocated) / static_cast<double>(lines));

    // Scrolling and repainting, as the help window's viewer on an 80 x 25 screen.
    TextViewer viewer;
    viewer.handler = text_viewer_handler;
    viewer.rect = Rect{3, 4, 75, 20, 0x30, 0x0E};
    viewer.id = 31;
    ScrollBar bar;
    bar.handler = scroll_bar_handler;
    bar.rect = Rect{76, 4, 76, 20, 0x30, 0x0E};
    bar.id = 32;
    test::set_main_controls({&viewer, &bar});
    test::start_headless();
    auto start = Clock::now();
    send_message(2, MSG_LOAD_FILE, 0, pointer_p2(dos_path.c_str()));
    std::printf("open in the viewer (index and first page): %.3f s\n", seconds_since(start));

    const int turns = 20000;
    start = Clock::now();
    for (int k = 0; k < turns; ++k)
        send_message(2, MSG_KEY, KEY_PAGE_DOWN, 0);
    std::printf("PgDn and repaint:        %6.1f us each (%d pages)\n", seconds_since(start) * 1e6 / turns, turns);

    std::mt19937 random(7);
    start = Clock::now();
    for (int k = 0; k < turns; ++k) {
        set_scroll_pos(3, static_cast<std::int16_t>(random() % 15), 0);
        send_message(2, MSG_SCROLL_V, SCROLL_TO_THUMB, 32);
    }
    std::printf("thumb jump and repaint:  %6.1f us each (anywhere in the file)\n", seconds_since(start) * 1e6 / turns);

    start = Clock::now();
    for (int k = 0; k < turns; ++k)
        send_message(2, MSG_KEY, k % 2 ? KEY_HOME : KEY_END, 0);
    std::printf("Home/End and repaint:    %6.1f us each\n", seconds_since(start) * 1e6 / turns);

    send_message(2, MSG_CLOSE, 0, 0);
    std::filesystem::remove_all(folder);
    return 0;
}
