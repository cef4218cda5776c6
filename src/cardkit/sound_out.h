// A 16-bit PCM WAV file written as it goes. Its sizes are filled in at the end where the output
// can be written again in place; a stream (a pipe, a terminal) keeps the sizes of a WAV file of
// unknown length, 0xFFFFFFFF, which readers take as "to the end of the data".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cardkit/output_file.h"

namespace cardkit {

struct WavFile {
    OutputFile* out = nullptr;
    std::vector<std::uint8_t> buffer;
    std::uint64_t data_bytes = 0;
    std::string problem; // the first failure
};

void wav_start(WavFile& wav, OutputFile& out, int rate, int channels);
void wav_write(WavFile& wav, const std::int16_t* samples, std::size_t count);
// Everything written and the sizes filled in: "" or the first failure.
std::string wav_finish(WavFile& wav);

} // namespace cardkit
