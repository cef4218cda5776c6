// The program finds its own directory, in DOS form, however it was started: through a symbolic
// link from elsewhere, or by a bare name found on the PATH.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/dos/paths.h"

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

} // namespace
