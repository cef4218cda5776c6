// A directory of 100,000 files in the workbench's file list: filling and sorting it from the
// real directory through the DOS layer, and the keys that move through it (a letter search,
// End, Home). The list is the play dialog's three-column file list on the headless screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "controls/file_lister.h"
#include "controls/list_box.h"
#include "pc/dos/dos.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/dialog.h"

namespace fs = std::filesystem;

namespace {

constexpr int file_count = 100'000;
constexpr std::int16_t list_id = 7;

// Two folders of file_count empty files: D: with DOS names (TK012345.VOC), E: with long names
// that each need an alias ("Take number 12345.voc"). Made once, removed at exit.
struct Folders {
    fs::path top;
    Folders()
    {
        std::string pattern = (fs::temp_directory_path() / "voxlists-bench-XXXXXX").string();
        top = ::mkdtemp(pattern.data());
        fs::create_directories(top / "short");
        fs::create_directories(top / "long");
        char name[64];
        for (int i = 0; i < file_count; ++i) {
            std::snprintf(name, sizeof name, "TK%06d.VOC", (i * 7919) % file_count); // not in order
            ::close(::open((top / "short" / name).c_str(), O_CREAT | O_WRONLY, 0644));
            std::snprintf(name, sizeof name, "Take number %d.voc", i);
            ::close(::open((top / "long" / name).c_str(), O_CREAT | O_WRONLY, 0644));
        }
        ::setenv("DOSDRIVES", ("C=" + top.string() + ";D=" + (top / "short").string() + ";E=" + (top / "long").string()).c_str(), 1);
        pc::dos::start_dos();
    }
    ~Folders() { fs::remove_all(top); }
};

ListBox file_list;
ScrollBar file_bar;

// The window system with the file list focused, and the folders; set up on first use.
std::int16_t list_index()
{
    static Folders folders;
    static const bool started = [] {
        file_list.handler = list_box_handler;
        file_list.rect = Rect{2, 3, 46, 8, 0x30, 0x0E};
        file_list.id = list_id;
        file_list.columns = 3;
        file_bar.handler = scroll_bar_handler;
        file_bar.rect = Rect{2, 9, 46, 9, 0x30, 0x0E};
        file_bar.id = 8;
        test::set_main_controls({&file_list, &file_bar});
        test::start_headless();
        return true;
    }();
    (void)started;
    return find_control(list_id);
}

void fill(const char* path)
{
    std::string buffer = path;
    fill_file_list(1, buffer, list_id, 0, 0);
}

void fill_from_directory(benchmark::State& state, const char* path)
{
    list_index();
    for (auto _ : state)
        fill(path);
    if (item_count(file_list) != file_count)
        state.SkipWithError("not every file was listed");
    state.SetItemsProcessed(state.iterations() * file_count);
}
BENCHMARK_CAPTURE(fill_from_directory, dos_names, "D:\\*.VOC")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fill_from_directory, aliased_names, "E:\\*.VOC")->Unit(benchmark::kMillisecond);

// The list's own part of a fill: sorting and adding names already read.
void add_and_sort(benchmark::State& state)
{
    const std::int16_t index = list_index();
    std::vector<std::string> names;
    for (int i = 0; i < file_count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "TK%06d.VOC", (i * 7919) % file_count);
        names.push_back(name);
    }
    for (auto _ : state) {
        send_message(index, MSG_LIST_CLEAR, 0, 0);
        list_add_many(index, names);
    }
    state.SetItemsProcessed(state.iterations() * file_count);
}
BENCHMARK(add_and_sort)->Unit(benchmark::kMillisecond);

// One key on the full list, drawn as the event loop would: the letter search steps from one
// T item to the next (wrapping at the end), End and Home jump between the ends.
void key_on_full_list(benchmark::State& state, std::int16_t first, std::int16_t second)
{
    const std::int16_t index = list_index();
    fill("D:\\*.VOC");
    set_focus(index, 0);
    for (auto _ : state) {
        send_message(index, MSG_KEY, first, 0);
        send_message(index, MSG_KEY, second, 0);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK_CAPTURE(key_on_full_list, letter_T_twice, 'T', 'T')->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(key_on_full_list, end_then_home, KEY_END, KEY_HOME)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(key_on_full_list, page_down_then_up, KEY_PAGE_DOWN, KEY_PAGE_UP)->Unit(benchmark::kMicrosecond);

} // namespace
