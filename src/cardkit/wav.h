// A 16-bit PCM WAV file written as it goes; the sizes are filled in when it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace cardkit {

struct WavFile {
    std::FILE* file = nullptr;
    std::uint64_t data_bytes = 0;
    bool failed = false;
};

bool wav_open(WavFile& wav, const std::string& path, int rate, int channels);
void wav_write(WavFile& wav, const std::int16_t* samples, std::size_t count);
// Fills in the sizes and closes; false when anything could not be written.
bool wav_close(WavFile& wav);

} // namespace cardkit
