/*
 * Reads a sound file in pieces of up to 4096 frames as floats, mixes each piece to the delivered
 * channels, changes the rate when there is a resampler, and appends 16-bit samples. sound_in_open
 * comes first, because sound_in_deliver compares the wanted rate with the one it found; both come
 * before sound_in_read. SoundIn carries the state between calls: ended stops further reading, and
 * failed tells an error from a normal end.
 */
#include "cardkit/sound_in.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "cardkit/sndfile_library.h"
#include "pc/card/soxr_library.h"

namespace cardkit {

using pc::card::soxr_library;
using pc::card::SoxrLibrary;

namespace {

constexpr sf_count_t piece_frames = 4096;

// Frames of the file's channels to the delivered ones: all into one, one onto both, or the
// first two as left and right with the rest (centre, surround) on both.
void mix(const float* in, std::size_t frames, int from, int to, std::vector<float>& out)
{
    out.clear();
    for (std::size_t f = 0; f < frames; ++f) {
        const float* frame = in + f * static_cast<std::size_t>(from);
        if (from == to) {
            out.insert(out.end(), frame, frame + to);
        } else if (to == 1) {
            float sum = 0;
            for (int c = 0; c < from; ++c)
                sum += frame[c];
            out.push_back(sum / static_cast<float>(from));
        } else if (from == 1) {
            out.push_back(frame[0]);
            out.push_back(frame[0]);
        } else {
            float rest = 0;
            for (int c = 2; c < from; ++c)
                rest += frame[c];
            // Each side sums from - 1 channels, so dividing by that keeps full-scale input within
            // range: with 6 channels, left is (frame[0] + frame[2..5]) / 5.
            out.push_back((frame[0] + rest) / static_cast<float>(from - 1));
            out.push_back((frame[1] + rest) / static_cast<float>(from - 1));
        }
    }
}

void append_samples(const std::vector<float>& samples, std::size_t count, std::vector<std::int16_t>& out)
{
    // Clamped before the cast because 1.0 scales to 32768, one more than 16 bits hold; it becomes
    // 32767, while -1.0 gives exactly -32768.
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(static_cast<std::int16_t>(std::lround(std::clamp(samples[i] * 32768.0f, -32768.0f, 32767.0f))));
}

} // namespace

SoundIn::~SoundIn()
{
    // A resampler exists only if the library was loaded, so the pointer needs no check here.
    if (resampler)
        soxr_library()->soxr_delete(resampler);
    if (file)
        sndfile_library()->sf_close(file);
}

std::string sound_in_open(SoundIn& in, const std::string& path)
{
    const SndfileLibrary* sndfile = sndfile_library();
    if (!sndfile)
        return "libsndfile (libsndfile.so.1) cannot be loaded";
    in.file = sndfile->sf_open(path.c_str(), SFM_READ, &in.info);
    // A file that cannot be read gets the system's reason; one that can, but was not opened, gets
    // libsndfile's below.
    if (!in.file && ::access(path.c_str(), R_OK) != 0)
        return std::strerror(errno);
    if (!in.file)
        return std::string("not a sound file libsndfile reads (") + sndfile->sf_strerror(nullptr) + ")";
    if (in.info.channels < 1 || in.info.samplerate < 1)
        return "no sound in it";
    return "";
}

std::string sound_in_deliver(SoundIn& in, int channels, double rate)
{
    in.channels = channels;
    if (rate == in.info.samplerate)
        return "";
    const SoxrLibrary* soxr = soxr_library();
    if (!soxr)
        return "libsoxr (libsoxr.so.0) cannot be loaded";
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr->soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr->soxr_quality_spec(SOXR_VHQ, 0);
    // Made for the delivered channels, not the file's, since mixing comes before the rate change.
    in.resampler = soxr->soxr_create(in.info.samplerate, rate, static_cast<unsigned>(channels), &error, &io, &quality, nullptr);
    return error ? error : "";
}

// A length of 0 also counts as unknown.
std::int64_t sound_in_frames(const SoundIn& in) { return in.info.frames > 0 && in.info.frames != SF_COUNT_MAX ? in.info.frames : -1; }

bool sound_in_read(SoundIn& in, std::vector<std::int16_t>& out)
{
    if (in.ended)
        return false;
    in.read_buffer.resize(static_cast<std::size_t>(piece_frames * in.info.channels));
    const sf_count_t n = sndfile_library()->sf_readf_float(in.file, in.read_buffer.data(), piece_frames);
    // No frames means either the end or an error; sf_error tells which.
    if (n <= 0) {
        in.ended = true;
        in.failed = sndfile_library()->sf_error(in.file) != SF_ERR_NO_ERROR;
    } else {
        in.frames_read += n;
    }
    const std::size_t had = out.size();
    // At the end this leaves mixed empty, so frames below is 0.
    mix(in.read_buffer.data(), static_cast<std::size_t>(std::max<sf_count_t>(n, 0)), in.info.channels, in.channels, in.mixed);
    if (!in.resampler) {
        append_samples(in.mixed, in.mixed.size(), out);
        return !in.ended;
    }
    // Until all this input is taken; at the end (no input), until the resampler is empty.
    std::size_t taken = 0;
    const std::size_t frames = in.mixed.size() / static_cast<std::size_t>(in.channels);
    in.resampled.resize(static_cast<std::size_t>(2 * piece_frames * in.channels));
    for (;;) {
        std::size_t used = 0, made = 0;
        // A null input tells soxr that no more will come, so it gives up the frames it still
        // holds.
        const float* input = in.ended ? nullptr : in.mixed.data() + taken * static_cast<std::size_t>(in.channels);
        if (soxr_library()->soxr_process(in.resampler, input, frames - taken, &used, in.resampled.data(),
                                         2 * piece_frames, &made) != nullptr) {
            in.failed = in.ended = true;
            return false;
        }
        taken += used;
        append_samples(in.resampled, made * static_cast<std::size_t>(in.channels), out);
        // A completely filled output buffer may mean more is waiting, so the loop goes round again
        // even when all input is taken.
        if (in.ended ? made == 0 : taken == frames && made < static_cast<std::size_t>(2 * piece_frames))
            break;
    }
    // The call that drains the resampler still returns true if it appended anything; the next one
    // returns false at the top.
    return !in.ended || out.size() > had;
}

} // namespace cardkit
