// Sound from any file libsndfile reads (WAV, AIFF, FLAC, Ogg Vorbis, ...), delivered as signed
// 16-bit frames of 1 or 2 channels at a chosen rate: channels mixed as needed, the rate changed
// by libsoxr at its very high quality when it differs from the file's.
#pragma once

#include <sndfile.h>
#include <soxr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cardkit {

struct SoundIn {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    int channels = 1; // delivered
    soxr_t resampler = nullptr;
    std::vector<float> read_buffer;
    std::vector<float> mixed;
    std::vector<float> resampled;
    std::int64_t frames_read = 0;
    bool ended = false;
    bool failed = false; // the file could not be read to its end

    SoundIn() = default;
    SoundIn(const SoundIn&) = delete;
    SoundIn& operator=(const SoundIn&) = delete;
    ~SoundIn();
};

// Opens the file; "" or the library's reason.
std::string sound_in_open(SoundIn& in, const std::string& path);
// Sets what is delivered: channels (1 or 2) and rate. "" or the resampler's complaint.
std::string sound_in_deliver(SoundIn& in, int channels, double rate);
// Appends the next frames to `out`; false at the end of the sound.
bool sound_in_read(SoundIn& in, std::vector<std::int16_t>& out);
// The file's length in frames, or -1 when it does not say.
std::int64_t sound_in_frames(const SoundIn& in);

} // namespace cardkit
