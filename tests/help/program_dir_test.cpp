// The program finds its own directory, in DOS form, however it was started: through a symbolic
// link from elsewhere, or by a bare name found on the PATH.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/dos/drives.h"
#include "pc/dos/errors.h"
#include "pc/dos/files.h"
#include "pc/dos/paths.h"
#include "pc/program_file.h"

namespace {

std::string output_of(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST(ProgramDir, FoundThroughALinkAndThroughThePath)
{
    const std::string probe = std::string(VOX_BUILD_DIR) + "/tests/bin/program_dir_probe";
    std::string expected;
    ASSERT_EQ(pc::dos::dos_path_from_host(std::string(VOX_BUILD_DIR) + "/tests/bin", expected), 0);
    expected += "\\\n";

    char name[] = "/tmp/vlXXXXXX"; // fits 8.3: its DOS name is itself
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path folder = name;
    std::filesystem::create_symlink(probe, folder / "helpme");

    EXPECT_EQ(output_of("cd / && " + (folder / "helpme").string()), expected) << "through a link";
    EXPECT_EQ(output_of("cd / && PATH=" + folder.string() + " helpme"), expected) << "by a bare name";
    EXPECT_EQ(output_of("cd " + folder.string() + " && ./helpme"), expected) << "by a relative name";
    std::filesystem::remove_all(folder);
}

TEST(ProgramDir, TextsBesideTheProgramAreOpenedByHostPathOnlyWhenItLiesOnNoDrive)
{
    const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vxbeside.txt";
    std::ofstream(beside) << "beside\n";

    // The default map: C: is the root folder, so the program lies on a drive and opens its texts
    // by their DOS path.
    ::unsetenv("DOSDRIVES");
    pc::dos::start_dos();
    EXPECT_EQ(pc::open_beside_program(nullptr, "vxbeside.txt"), -pc::dos::ERR_PATH_NOT_FOUND);

    char name[] = "/tmp/vbXXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const std::filesystem::path start_dir = std::filesystem::current_path();
    ::setenv("DOSDRIVES", (std::string("C=") + name).c_str(), 1);
    pc::dos::start_dos();
    const int handle = pc::open_beside_program(nullptr, "vxbeside.txt");
    EXPECT_GE(handle, 0) << "on no drive: by its host path";
    char text[6] = {};
    EXPECT_EQ(pc::dos::read_file(handle, text, 6), 6);
    EXPECT_EQ(std::string(text, 6), "beside");
    pc::dos::close_file(handle);
    for (const char* outside : {"../bin/vxbeside.txt", "..", ".", "", "/etc/passwd"})
        EXPECT_LT(pc::open_beside_program(nullptr, outside), 0) << "only a bare name: " << outside;

    ::unsetenv("DOSDRIVES");
    std::filesystem::current_path(start_dir);
    pc::dos::start_dos();
    std::filesystem::remove(beside);
    std::filesystem::remove_all(name);
}

} // namespace
