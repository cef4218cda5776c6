// Fuzzes DOS paths: any bytes as a path to split, resolve, search, open and change to, over a
// small real tree mapped as drives C: and D:. Besides not crashing or hanging, a path must
// split into parts that put it back together, never resolve outside its drive's folder, and
// always leave a current directory that reads as one.
#include "pc/dos/dos.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path tree;

void remove_tree() { fs::remove_all(tree); }

void make_tree()
{
    std::string pattern = (fs::temp_directory_path() / "voxdos-fuzz-XXXXXX").string();
    tree = fs::canonical(::mkdtemp(pattern.data()));
    std::atexit(remove_tree);
    for (const char* folder : {"c/work/My Sounds", "c/sb/sbtalker", "d/voc", "d/.hidden"}) fs::create_directories(tree / folder);
    for (const char* file : {"c/work/greet.txt", "c/work/My Sounds/Long Recording.voc", "c/work/SONG.VOC",
                             "c/work/song.voc", "d/voc/TAKE1.VOC", "d/readme"})
        std::ofstream(tree / file) << "x";
    ::mkfifo((tree / "c/work/pipe").c_str(), 0666);
    std::string map = "C=" + (tree / "c").string() + ";D=" + (tree / "d").string();
    ::setenv("DOSDRIVES", map.c_str(), 1);
    fs::current_path(tree / "c/work");
    pc::dos::start_dos();
}

bool within(const std::string& host, const fs::path& folder)
{
    std::string root = folder.string();
    return host == root || host.rfind(root + "/", 0) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (tree.empty()) make_tree();
    std::string path(reinterpret_cast<const char*>(data), size);

    pc::dos::PathParts parts = pc::dos::split_path(path);
    if (parts.drive + parts.dir + parts.name + parts.ext != path) std::abort();

    std::string host;
    if (pc::dos::host_path(path, host) == 0 && !within(host, tree / "c") && !within(host, tree / "d")) std::abort();

    pc::dos::FindData found;
    int listed = 0;
    for (int r = pc::dos::find_first(path, 0x16, found); r == 0 && listed < 100; r = pc::dos::find_next(found)) {
        if (found.name.empty() || found.name.size() > 12) std::abort();
        ++listed;
    }

    int handle = pc::dos::open_file(path, pc::dos::ACCESS_READ);
    if (handle >= 0) {
        char byte;
        pc::dos::read_file(handle, &byte, 1);
        pc::dos::close_file(handle);
    }

    if (pc::dos::change_directory(path) == 0) {
        std::string cwd;
        if (pc::dos::get_cwd(cwd) != 0 || cwd.size() < 3 || cwd.substr(1, 2) != ":\\") std::abort();
        pc::dos::change_directory("C:\\WORK");
        pc::dos::change_directory("D:\\");
        pc::dos::select_drive(2);
    }

    std::vector<std::string> words = pc::dos::split_command_line("say " + pc::dos::quote_command_word(path));
    if (words.size() != 2 || words[1] != path) std::abort();
    return 0;
}
