/*
 * Binds the soxr functions at run time, all of them or none.
 */
#include "pc/card/soxr_library.h"

#include "pc/card/shared_library.h"

namespace pc::card {

namespace {

bool find_all(void* library, SoxrLibrary& soxr)
{
// One argument gives both symbol and member, so the two cannot differ.
#define VOX_FIND(name) find_function(library, #name, soxr.name)
    return VOX_FIND(soxr_io_spec) && VOX_FIND(soxr_quality_spec) && VOX_FIND(soxr_create) && VOX_FIND(soxr_process) &&
           VOX_FIND(soxr_delete);
#undef VOX_FIND
}

} // namespace

const SoxrLibrary* soxr_library() { return load_library("libsoxr.so.0", find_all); }

} // namespace pc::card
