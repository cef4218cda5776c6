// The card and cardkit tests run on SDL's silent dummy driver unless a test picks another one.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("BLASTER");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
