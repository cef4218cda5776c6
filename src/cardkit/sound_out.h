// Rendered sound written as it goes, as a 16-bit PCM WAV file or a FLAC file.
// A WAV file's sizes are filled in at the end where the output can be written again in place; a
// stream (a pipe, a terminal) keeps the sizes of a WAV file of unknown length, 0xFFFFFFFF, which
// readers take as "to the end of the data". FLAC goes through libsndfile, loaded when first
// asked for; its output must seek (OutputAccess::seek), for the stream's facts are written last.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cardkit/output_file.h"

namespace cardkit {

enum class SoundFormat { wav, flac };

struct SoundOut {
    SoundFormat format = SoundFormat::wav;
    OutputFile* out = nullptr;
    std::vector<std::uint8_t> buffer; // WAV bytes not yet written
    std::uint64_t data_bytes = 0;
    SNDFILE* flac = nullptr;
    int channels = 0;
    std::string problem;              // the first failure

    SoundOut() = default;
    SoundOut(const SoundOut&) = delete;
    SoundOut& operator=(const SoundOut&) = delete;
    ~SoundOut();
};

// The format a name's extension asks for (".flac"), else WAV.
SoundFormat sound_format_of(const std::string& name);

void sound_out_start(SoundOut& sound, OutputFile& out, SoundFormat format, int rate, int channels);
void sound_out_write(SoundOut& sound, const std::int16_t* samples, std::size_t count);
// Everything written and the sizes filled in: "" or the first failure.
std::string sound_out_finish(SoundOut& sound);

} // namespace cardkit
