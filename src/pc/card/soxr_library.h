// libsoxr, loaded when sound first changes rate (a voice played or rendered at another rate than
// its own, the FM chip's output, cardkit encode) rather than when a program starts: one that
// never converts a rate never maps it nor the OpenMP runtime it brings.
#pragma once

#include <soxr.h>

namespace pc::card {

// The libsoxr functions the programs call.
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

} // namespace pc::card
