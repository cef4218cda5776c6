// The record tests hear the card through SDL's disk driver: what is played goes into a file of
// this process's own, removed at the end, and each recording test names the file its
// "microphone" reads. (/dev/null will not do: newer SDL opens only regular files and pipes.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

std::string played_file;

void remove_played_file()
{
    std::error_code ignored;
    std::filesystem::remove(played_file, ignored);
}

} // namespace

int main(int argc, char** argv)
{
    played_file = (std::filesystem::temp_directory_path() / ("voxrec-played-" + std::to_string(::getpid()) + ".raw")).string();
    std::atexit(remove_played_file);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", played_file.c_str(), 1);
    ::unsetenv("BLASTER");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
