/*
 * Writes a PCM WAV file as a stream: a 44-byte header with empty sizes first, then samples as they
 * come, then the two sizes patched in by seeking back. WavFile counts the data bytes and remembers
 * a failed write, so the caller can write without checks and learn the outcome from wav_close.
 * Closing needs a file that wav_open opened.
 */
#include "cardkit/wav.h"

#include <algorithm>
#include <cstring>

namespace cardkit {

namespace {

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

} // namespace

bool wav_open(WavFile& wav, const std::string& path, int rate, int channels)
{
    wav = WavFile{};
    wav.file = std::fopen(path.c_str(), "wb");
    if (!wav.file)
        return false;
    std::uint8_t header[44] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1); // PCM
    put16(header + 22, static_cast<std::uint16_t>(channels));
    put32(header + 24, static_cast<std::uint32_t>(rate));
    // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
    put32(header + 28, static_cast<std::uint32_t>(rate * channels * 2));
    put16(header + 32, static_cast<std::uint16_t>(channels * 2));
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    wav.failed = std::fwrite(header, 1, sizeof header, wav.file) != sizeof header;
    return true;
}

void wav_write(WavFile& wav, const std::int16_t* samples, std::size_t count)
{
    // WAV samples are little-endian, as this machine's are.
    if (count != 0 && std::fwrite(samples, 2, count, wav.file) != count)
        wav.failed = true;
    // Counted in 64 bits, so the total does not wrap past 4 GB before wav_close limits it.
    wav.data_bytes += 2 * count;
}

bool wav_close(WavFile& wav)
{
    // A WAV file cannot describe more than 4 GB of data; the sizes then say as much as they can.
    const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(wav.data_bytes, 0xFFFFFFFFull - 36));
    std::uint8_t size[4];
    put32(size, data + 36);
    // The size at byte 4 covers what follows it: the 36 header bytes left and the data.
    bool ok = !wav.failed && std::fseek(wav.file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, wav.file) == 4;
    put32(size, data);
    ok = ok && std::fseek(wav.file, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, wav.file) == 4;
    // fclose stands first so that the file is closed even when an earlier step failed.
    ok = std::fclose(wav.file) == 0 && ok;
    wav.file = nullptr;
    return ok;
}

} // namespace cardkit
