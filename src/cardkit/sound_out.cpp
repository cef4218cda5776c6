/*
 * Writes 16-bit samples either as WAV bytes gathered in a buffer or as FLAC through libsndfile.
 * sound_out_start picks the path and writes or prepares the header, sound_out_write takes the
 * samples, and sound_out_finish must follow, since it writes the last buffered WAV bytes and
 * reports failures. The first failure stays in SoundOut::problem and stops later writing, so a
 * caller may check once at the end. The OutputFile is only pointed to and must outlive these
 * calls.
 */
#include "cardkit/sound_out.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cardkit/sndfile_library.h"
#include "cardkit/texts.h"

namespace cardkit {

namespace {

constexpr std::size_t buffer_size = 1 << 16;
constexpr std::uint32_t unknown_size = 0xFFFFFFFF;

void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void flush(SoundOut& sound)
{
    // After a failure the bytes are dropped rather than written, which keeps the buffer from
    // growing.
    if (sound.problem.empty() && !sound.buffer.empty())
        sound.problem = output_write(*sound.out, sound.buffer.data(), sound.buffer.size());
    sound.buffer.clear();
}

bool put_size_at(const SoundOut& sound, std::int64_t offset, std::uint32_t size)
{
    std::uint8_t bytes[4];
    put32(bytes, size);
    // pwrite leaves the descriptor's position alone; offsets count from where this output started,
    // which need not be the file's beginning.
    return ::pwrite(sound.out->fd, bytes, 4, sound.out->start + offset) == 4;
}

void start_wav(SoundOut& sound, int rate, int channels)
{
    sound.buffer.resize(44);
    std::uint8_t* header = sound.buffer.data();
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, unknown_size);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1); // PCM
    put16(header + 22, static_cast<std::uint16_t>(channels));
    put32(header + 24, static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per frame: 44100 Hz in stereo gives 176400 and 4.
    put32(header + 28, static_cast<std::uint32_t>(rate * channels * 2));
    put16(header + 32, static_cast<std::uint16_t>(channels * 2));
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, unknown_size);
    // Comes after the last use of header, because reserving may move the buffer and leave that
    // pointer dangling.
    sound.buffer.reserve(buffer_size);
}

std::string finish_wav(SoundOut& sound)
{
    flush(sound);
    // The header must have left the buffer before its sizes can be patched in the file, hence the
    // flush first.
    if (!sound.problem.empty() || !output_rewritable(*sound.out))
        return sound.problem;
    // A WAV file cannot describe more than 4 GB of data; the sizes then say as much as they can.
    const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(sound.data_bytes, 0xFFFFFFFFull - 36));
    // The RIFF size at 4 counts the 36 header bytes after it as well: 1000 bytes of data give 1036
    // and 1000. The cap above keeps data + 36 from wrapping past 0xFFFFFFFF.
    if (!put_size_at(sound, 4, data + 36) || !put_size_at(sound, 40, data))
        return output_failure(*sound.out);
    return "";
}

void start_flac(SoundOut& sound, int rate, int channels)
{
    const SndfileLibrary* sndfile = sndfile_library();
    if (!sndfile) {
        sound.problem = "FLAC needs libsndfile (libsndfile.so.1), which cannot be loaded";
        return;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    // The final 0 keeps libsndfile from closing the descriptor, which stays with the OutputFile.
    sound.flac = sndfile->sf_open_fd(sound.out->fd, SFM_WRITE, &info, 0);
    if (!sound.flac)
        sound.problem = "cannot write " + shown_name(sound.out->name) + ": " + sndfile->sf_strerror(nullptr);
}

std::string finish_flac(SoundOut& sound)
{
    if (sound.flac) {
        // Closing writes what the encoder still holds and the stream's facts at the start.
        const int closed = sndfile_library()->sf_close(sound.flac);
        // Cleared so that the destructor does not close it a second time.
        sound.flac = nullptr;
        if (closed != 0 && sound.problem.empty())
            sound.problem = "cannot write " + shown_name(sound.out->name) + ": " + sndfile_library()->sf_error_number(closed);
    }
    return sound.problem;
}

} // namespace

SoundOut::~SoundOut()
{
    // Still set only when sound_out_finish was not reached after a successful start; the result of
    // closing is then lost.
    if (flac)
        sndfile_library()->sf_close(flac);
}

SoundFormat sound_format_of(const std::string& name)
{
    // Only what follows the last dot counts, in either case: "a.b.FLAC" is FLAC, while a name
    // without a dot is WAV.
    const std::size_t dot = name.rfind('.');
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == "flac" ? SoundFormat::flac : SoundFormat::wav;
}

void sound_out_start(SoundOut& sound, OutputFile& out, SoundFormat format, int rate, int channels)
{
    sound.format = format;
    sound.out = &out;
    sound.channels = channels;
    if (format == SoundFormat::flac)
        start_flac(sound, rate, channels);
    else
        start_wav(sound, rate, channels);
}

void sound_out_write(SoundOut& sound, const std::int16_t* samples, std::size_t count)
{
    if (sound.format == SoundFormat::flac) {
        if (!sound.flac || !sound.problem.empty())
            return;
        // count is in samples over all channels, while libsndfile wants frames: 8 stereo samples
        // are 4 frames.
        const auto frames = static_cast<sf_count_t>(count / static_cast<std::size_t>(sound.channels));
        if (sndfile_library()->sf_writef_short(sound.flac, samples, frames) != frames)
            sound.problem = "cannot write " + shown_name(sound.out->name) + ": " + sndfile_library()->sf_strerror(sound.flac);
        return;
    }
    // WAV samples are little-endian, as this machine's are.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
    sound.buffer.insert(sound.buffer.end(), bytes, bytes + 2 * count);
    sound.data_bytes += 2 * count;
    // Checked after the insert, so the buffer may pass 64 KB by one call's samples before it is
    // written out whole.
    if (sound.buffer.size() >= buffer_size)
        flush(sound);
}

std::string sound_out_finish(SoundOut& sound)
{
    return sound.format == SoundFormat::flac ? finish_flac(sound) : finish_wav(sound);
}

} // namespace cardkit
