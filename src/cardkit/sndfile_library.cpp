/*
 * Looks up libsndfile's functions by name in the loaded library and hands out the filled table
 * through pc::card::load_library.
 */
#include "cardkit/sndfile_library.h"

#include "pc/card/shared_library.h"

namespace cardkit {

namespace {

bool find_all(void* library, SndfileLibrary& sf)
{
// One name gives both the symbol and the member, so the two cannot differ.
#define VOX_FIND(name) pc::card::find_function(library, #name, sf.name)
    return VOX_FIND(sf_open) && VOX_FIND(sf_open_fd) && VOX_FIND(sf_close) && VOX_FIND(sf_readf_float) &&
           VOX_FIND(sf_writef_short) && VOX_FIND(sf_error) && VOX_FIND(sf_strerror) && VOX_FIND(sf_error_number);
#undef VOX_FIND
}

} // namespace

const SndfileLibrary* sndfile_library() { return pc::card::load_library("libsndfile.so.1", find_all); }

} // namespace cardkit
