// The voice driver's own interface beside its function-number entry point `ctvdsk`: the same
// operations on any byte stream, and the texts of its error codes.
#pragma once

#include <cstdint>

#include "pc/card/resampler.h"
#include "sound/byte_stream.h"

namespace pc::card {

// Error codes of the voice driver, as function 14 returns them.
enum : std::uint16_t {
    VOICE_NO_ERROR = 0,
    VOICE_MEMORY = 1,          // "Memory allocation error"
    VOICE_BUSY = 2,            // "Another voice process currently active"
    VOICE_READ = 3,            // "Read voice file error"
    VOICE_WRITE = 4,           // "Write voice file error"
    VOICE_SEEK = 5,            // "lseek error on voice file"
    VOICE_DISK_FULL = 6,       // "Disk Full error"
    VOICE_NOT_VOICE_FILE = 7,  // the file is not a Creative Voice File
    VOICE_NO_DEVICE = 8,       // no output or recording device
    VOICE_BAD_RATE = 9,        // a recording rate outside 4000 to 44100 Hz
    VOICE_NOT_READY = 10,      // play or record before the driver was initialised
};

// The text of an error code ("" for 0).
const char* voice_error_message(std::uint16_t code);

// The DAC that voices play through from now on; VOXBENCH_DAC (resampler.h) until set.
void voice_set_dac(DacMode dac);

// Function 6 on a byte stream at the start of a voice file: 0 when the output has started.
std::uint16_t voice_play_stream(sound::ByteStream in);
// Function 7 on a byte stream of a new, empty file: 0 when the input has started.
std::uint16_t voice_record_stream(sound::ByteStream out, std::uint32_t rate);

} // namespace pc::card
