// liblhasa, loaded when cardkit extract first meets an LHA archive: it unpacks every method of
// the format (-lh1- to -lh7-, -lz5-, -pm2- ...), where libarchive has only -lh5- to -lh7-.
#pragma once

#include <lhasa.h>

namespace cardkit {

// The liblhasa functions cardkit calls.
struct LhasaLibrary {
    decltype(&::lha_input_stream_from_FILE) lha_input_stream_from_FILE = nullptr;
    decltype(&::lha_input_stream_free) lha_input_stream_free = nullptr;
    decltype(&::lha_reader_new) lha_reader_new = nullptr;
    decltype(&::lha_reader_free) lha_reader_free = nullptr;
    decltype(&::lha_reader_set_dir_policy) lha_reader_set_dir_policy = nullptr;
    decltype(&::lha_reader_next_file) lha_reader_next_file = nullptr;
    decltype(&::lha_reader_read) lha_reader_read = nullptr;
};

// The library (liblhasa.so.0, of Debian's liblhasa0), loaded by the first call; nullptr when it
// cannot be loaded.
const LhasaLibrary* lhasa_library();

} // namespace cardkit
