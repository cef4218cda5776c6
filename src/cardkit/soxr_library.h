// libsoxr, loaded when a command first changes a sound file's rate with it (cardkit encode)
// rather than when cardkit starts: the other commands never map it nor the OpenMP runtime it
// brings.
#pragma once

#include <soxr.h>

namespace cardkit {

// The libsoxr functions cardkit calls.
struct SoxrLibrary {
    decltype(&::soxr_io_spec) soxr_io_spec = nullptr;
    decltype(&::soxr_quality_spec) soxr_quality_spec = nullptr;
    decltype(&::soxr_create) soxr_create = nullptr;
    decltype(&::soxr_process) soxr_process = nullptr;
    decltype(&::soxr_delete) soxr_delete = nullptr;
};

// The library (libsoxr.so.0, of Debian's libsoxr0), loaded by the first call; nullptr when it
// cannot be loaded.
const SoxrLibrary* soxr_library();

} // namespace cardkit
