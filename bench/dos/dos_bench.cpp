// What DOS calls cost over host folders: opening through an alias in a large directory, a
// whole directory search, and streaming a file through a handle as the voice driver does.
#include "pc/dos/dos.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A folder of `entries` long-named files (each needing an alias) mapped as drive D:.
struct Folder {
    fs::path top;
    explicit Folder(int entries)
    {
        // mkdtemp fills in the X's in place, so the pattern has to be a writable string.
        std::string pattern = (fs::temp_directory_path() / "voxdos-bench-XXXXXX").string();
        top = ::mkdtemp(pattern.data());
        for (int i = 0; i < entries; ++i) std::ofstream(top / ("Recording number " + std::to_string(i) + ".voc")) << "x";
        // One file of exactly 1 MiB whose name already fits 8.3; stream_a_file counts on this size
        // for its byte rate.
        std::ofstream(top / "voice.voc", std::ios::binary) << std::string(1 << 20, '\x80');
        ::setenv("DOSDRIVES", ("D=" + top.string()).c_str(), 1);
        pc::dos::start_dos();
    }
    // DOSDRIVES still names the removed folder until the next Folder overwrites it, so only one
    // Folder should be alive at a time.
    ~Folder() { fs::remove_all(top); }
};

void open_by_alias(benchmark::State& state)
{
    Folder folder(static_cast<int>(state.range(0)));
    pc::dos::FindData last;
    // Walks to the last match, so the alias opened below is the one the search reaches last. Each
    // step works on a copy, which keeps the last good entry when find_next reports the end.
    for (int r = pc::dos::find_first("D:\\R*.VOC", 0, last); r == 0;) {
        pc::dos::FindData next = last;
        if (pc::dos::find_next(next) != 0) break;
        last = next;
    }
    std::string path = "D:\\" + last.name;
    for (auto _ : state) {
        int handle = pc::dos::open_file(path, pc::dos::ACCESS_READ);
        if (handle < 0) state.SkipWithError("open failed");
        pc::dos::close_file(handle);
    }
}
BENCHMARK(open_by_alias)->Arg(100)->Arg(2000);

void open_by_host_name(benchmark::State& state)
{
    Folder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int handle = pc::dos::open_file("D:\\voice.voc", pc::dos::ACCESS_READ);
        if (handle < 0) state.SkipWithError("open failed");
        pc::dos::close_file(handle);
    }
}
BENCHMARK(open_by_host_name)->Arg(2000);

void search_whole_directory(benchmark::State& state)
{
    Folder folder(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pc::dos::FindData found;
        int count = 0;
        for (int r = pc::dos::find_first("D:\\*.*", 0x10, found); r == 0; r = pc::dos::find_next(found)) ++count;
        benchmark::DoNotOptimize(count);
    }
    // Items are the long-named files: with an argument of 100 each pass counts as 100, leaving out
    // voice.voc.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(search_whole_directory)->Arg(100)->Arg(2000);

void stream_a_file(benchmark::State& state)
{
    // No long-named files, so voice.voc is alone in the folder and directory size plays no part.
    Folder folder(0);
    std::string buffer(4096, '\0');
    for (auto _ : state) {
        int handle = pc::dos::open_file("D:\\VOICE.VOC", pc::dos::ACCESS_READ);
        // With full reads, 1 MiB in pieces of 4096 bytes takes 256 calls; a result of zero or
        // below ends the loop.
        while (pc::dos::read_file(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size())) > 0) {
        }
        pc::dos::close_file(handle);
    }
    state.SetBytesProcessed(state.iterations() * (1 << 20));
}
BENCHMARK(stream_a_file);

} // namespace
