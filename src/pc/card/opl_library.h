// The FM chip's emulation, the Nuked OPL3 core in libadplug, loaded when the first chip is made
// rather than when the program starts: a program that plays no music (cardkit info, a voice
// render) never maps the library, nor the C++ player library around the core. The core's own C
// functions are called, on a chip record the program owns.
#pragma once

extern "C" {
#include <adplug/nukedopl.h>
}

namespace pc::card {

// The core's functions the card kit calls.
struct OplLibrary {
    decltype(&::OPL3_Reset) OPL3_Reset = nullptr;
    decltype(&::OPL3_WriteRegBuffered) OPL3_WriteRegBuffered = nullptr;
    decltype(&::OPL3_GenerateStream) OPL3_GenerateStream = nullptr;
};

// The library (libadplug, of the soname the build found), loaded by the first call; nullptr
// when it cannot be loaded.
const OplLibrary* opl_library();

} // namespace pc::card
