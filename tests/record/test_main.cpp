// The record tests hear the card through SDL's disk driver: what is played goes nowhere, and
// each recording test names the file its "microphone" reads.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    ::unsetenv("BLASTER");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
