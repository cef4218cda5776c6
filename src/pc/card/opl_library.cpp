/*
 * Hands load_library a finder that fills the table of chip functions and succeeds only when all
 * three are found.
 */
#include "pc/card/opl_library.h"

#include "pc/card/shared_library.h"

namespace pc::card {

namespace {

bool find_all(void* library, OplLibrary& opl)
{
#define VOX_FIND(name) find_function(library, #name, opl.name)
    return VOX_FIND(OPL3_Reset) && VOX_FIND(OPL3_WriteRegBuffered) && VOX_FIND(OPL3_GenerateStream);
#undef VOX_FIND
}

} // namespace

const OplLibrary* opl_library() { return load_library(VOX_ADPLUG_SONAME, find_all); }

} // namespace pc::card
