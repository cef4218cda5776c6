// A real folder tree in a temporary directory, mapped as DOS drives.
#pragma once

#include "pc/dos/dos.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

class DosTree : public ::testing::Test {
protected:
    fs::path top;
    fs::path start_dir = fs::current_path();

    DosTree()
    {
        std::string pattern = (fs::temp_directory_path() / "voxdos-XXXXXX").string();
        top = fs::canonical(::mkdtemp(pattern.data()));
    }
    ~DosTree() override
    {
        fs::current_path(start_dir);
        ::unsetenv("DOSDRIVES");
        pc::dos::set_critical_error_handler(nullptr);
        std::error_code ec;
        fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(top, ec);
    }

    fs::path host(const std::string& relative) const { return top / relative; }

    void dir(const std::string& relative) { fs::create_directories(host(relative)); }
    void file(const std::string& relative, const std::string& content = "")
    {
        fs::create_directories(host(relative).parent_path());
        std::ofstream(host(relative), std::ios::binary) << content;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // map: "C=c;D=d" with folders relative to the tree ("C=" takes C: away); cwd: the host
    // working directory at start, relative to the tree.
    void start(const std::string& map, const std::string& cwd)
    {
        std::string drives;
        std::stringstream entries(map);
        for (std::string entry; std::getline(entries, entry, ';');) {
            if (entry.size() < 2 || entry[1] != '=') { // not a drive: handed on as it is
                drives += entry + ";";
                continue;
            }
            std::string folder = entry.substr(2);
            if (!folder.empty()) fs::create_directories(host(folder));
            drives += entry.substr(0, 2) + (folder.empty() ? "" : host(folder).string()) + ";";
        }
        ::setenv("DOSDRIVES", drives.c_str(), 1);
        fs::create_directories(host(cwd));
        fs::current_path(host(cwd));
        pc::dos::start_dos();
    }
};
