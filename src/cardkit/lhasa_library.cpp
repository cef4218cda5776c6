/*
 * Looks up the liblhasa functions by name and hands them out as one table.
 */
#include "cardkit/lhasa_library.h"

#include "pc/card/shared_library.h"

namespace cardkit {

namespace {

bool find_all(void* library, LhasaLibrary& l)
{
// The name serves as both symbol and field. The && chain stops at the first lookup that fails, and
// find_all then returns false.
#define VOX_FIND(name) pc::card::find_function(library, #name, l.name)
    return VOX_FIND(lha_input_stream_from_FILE) && VOX_FIND(lha_input_stream_free) && VOX_FIND(lha_reader_new) &&
           VOX_FIND(lha_reader_free) && VOX_FIND(lha_reader_set_dir_policy) && VOX_FIND(lha_reader_next_file) &&
           VOX_FIND(lha_reader_read);
#undef VOX_FIND
}

} // namespace

const LhasaLibrary* lhasa_library() { return pc::card::load_library("liblhasa.so.0", find_all); }

} // namespace cardkit
