// libsndfile, loaded when a command first reads or writes a sound file with it (cardkit encode,
// render to FLAC) rather than when cardkit starts: the other commands never map it nor the codec libraries it brings
// (FLAC, Vorbis, Opus, mpg123, LAME).
#pragma once

#include <sndfile.h>

namespace cardkit {

// The libsndfile functions cardkit calls.
struct SndfileLibrary {
    decltype(&::sf_open) sf_open = nullptr;
    decltype(&::sf_open_fd) sf_open_fd = nullptr;
    decltype(&::sf_close) sf_close = nullptr;
    decltype(&::sf_readf_float) sf_readf_float = nullptr;
    decltype(&::sf_writef_short) sf_writef_short = nullptr;
    decltype(&::sf_error) sf_error = nullptr;
    decltype(&::sf_strerror) sf_strerror = nullptr;
    decltype(&::sf_error_number) sf_error_number = nullptr;
};

// The library (libsndfile.so.1, of Debian's libsndfile1), loaded by the first call; nullptr
// when it cannot be loaded.
const SndfileLibrary* sndfile_library();

} // namespace cardkit
