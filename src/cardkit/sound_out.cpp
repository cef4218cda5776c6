#include "cardkit/wav.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

void flush(WavFile& wav)
{
    if (wav.problem.empty() && !wav.buffer.empty())
        wav.problem = output_write(*wav.out, wav.buffer.data(), wav.buffer.size());
    wav.buffer.clear();
}

bool put_size_at(const WavFile& wav, std::int64_t offset, std::uint32_t size)
{
    std::uint8_t bytes[4];
    put32(bytes, size);
    return ::pwrite(wav.out->fd, bytes, 4, wav.out->start + offset) == 4;
}

} // namespace

void wav_start(WavFile& wav, OutputFile& out, int rate, int channels)
{
    wav = WavFile{};
    wav.out = &out;
    wav.buffer.resize(44);
    std::uint8_t* header = wav.buffer.data();
    std::memcpy(header, "RIFF", 4);
    put32(header + 4, unknown_size);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1); // PCM
    put16(header + 22, static_cast<std::uint16_t>(channels));
    put32(header + 24, static_cast<std::uint32_t>(rate));
    put32(header + 28, static_cast<std::uint32_t>(rate * channels * 2));
    put16(header + 32, static_cast<std::uint16_t>(channels * 2));
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, unknown_size);
    wav.buffer.reserve(buffer_size);
}

void wav_write(WavFile& wav, const std::int16_t* samples, std::size_t count)
{
    // WAV samples are little-endian, as this machine's are.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples);
    wav.buffer.insert(wav.buffer.end(), bytes, bytes + 2 * count);
    wav.data_bytes += 2 * count;
    if (wav.buffer.size() >= buffer_size)
        flush(wav);
}

std::string wav_finish(WavFile& wav)
{
    flush(wav);
    if (!wav.problem.empty() || !output_rewritable(*wav.out))
        return wav.problem;
    // A WAV file cannot describe more than 4 GB of data; the sizes then say as much as they can.
    const auto data = static_cast<std::uint32_t>(std::min<std::uint64_t>(wav.data_bytes, 0xFFFFFFFFull - 36));
    if (!put_size_at(wav, 4, data + 36) || !put_size_at(wav, 40, data))
        return output_failure(*wav.out);
    return "";
}

} // namespace cardkit
