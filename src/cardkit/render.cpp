// cardkit render: a voice or music file to a WAV file, as fast as the machine can.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "cardkit/cardkit.h"
#include "cardkit/wav.h"
#include "pc/card/file_streams.h"
#include "pc/card/fm_render.h"
#include "pc/card/voice_render.h"
#include "sound/cmf_file.h"

namespace cardkit {

namespace {

using namespace pc::card;
using namespace sound;

// 16 MiB, that is 16,777,216 bytes. A file of just this size is still accepted; one byte more is
// refused.
constexpr std::size_t largest_music_file = 16u << 20;

// Last step of a successful render. wav_close also reports write failures remembered from earlier,
// which is why the render loops can ignore the outcome of wav_write.
int finish(WavFile& wav, const RenderOptions& o)
{
    if (!wav_close(wav))
        return fail("cannot write " + o.output);
    return 0;
}

// The voice's decoded samples at its first rate and channel count, without resampling.
int render_native(VocReader& reader, const RenderOptions& o)
{
    std::vector<std::int16_t> decoded(4096);
    std::vector<std::int16_t> out;
    WavFile wav;
    // 0 means that no sound has come yet and the WAV file is not open.
    int channels = 0;
    for (;;) {
        const VocChunk chunk = voc_read(reader, decoded.data(), decoded.size());
        // Markers are passed over before the frame count is looked at, so one that carries no
        // frames does not end the loop.
        if (chunk.marker >= 0)
            continue;
        if (chunk.frames == 0)
            break;
        // The header needs a rate and a channel count, so creating the file waits for the first
        // chunk with sound. Both then stay fixed for the whole file.
        if (channels == 0) {
            channels = chunk.channels;
            if (!wav_open(wav, o.output, static_cast<int>(chunk.rate), channels))
                return fail("cannot create " + o.output);
        }
        out.clear();
        for (std::size_t f = 0; f < chunk.frames; ++f) {
            const std::int16_t* frame = decoded.data() + f * chunk.channels;
            if (channels == chunk.channels) {
                out.insert(out.end(), frame, frame + channels);
            } else if (channels == 1) { // later stereo, mixed down
                // The sum is made in int, so two loud sides do not overflow: 32767 and 32767 give
                // 65534, halved to 32767.
                out.push_back(static_cast<std::int16_t>((frame[0] + frame[1]) / 2));
            } else { // later mono, on both sides
                out.push_back(frame[0]);
                out.push_back(frame[0]);
            }
        }
        wav_write(wav, out.data(), out.size());
    }
    // This comes before the check for a read error, so wav_close below has an open file even when
    // reading failed before the first sound.
    if (channels == 0 && !wav_open(wav, o.output, 8000, 1)) // no sound at all: an empty file
        return fail("cannot create " + o.output);
    if (reader.failed) {
        wav_close(wav);
        return fail("cannot read " + o.input);
    }
    return finish(wav, o);
}

int render_voice(const RenderOptions& o)
{
    if (!o.oplog.empty())
        return fail("--oplog is for music files");
    const int fd = ::open(o.input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fail("cannot open " + o.input);
    // Closes the input on every way out. It is declared before the renderer and so is destroyed
    // after it.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    VoiceRender render;
    switch (voice_render_open(render, host_stream(fd), static_cast<std::uint32_t>(o.rate), true)) {
    case VocOpen::ok: break;
    case VocOpen::not_voice: return fail(o.input + ": not a Creative Voice File");
    case VocOpen::read_error: return fail("cannot read " + o.input);
    }
    // The native path reads straight from the opened reader and goes round the renderer's fixed
    // rate and two channels.
    if (o.native)
        return render_native(render.reader, o);
    WavFile wav;
    // Opening truncates an existing output, so it waits until the input has proved to be a voice
    // file.
    if (!wav_open(wav, o.output, o.rate, 2))
        return fail("cannot create " + o.output);
    std::vector<std::int16_t> out;
    std::int32_t marker = -1;
    for (;;) {
        out.clear();
        if (!voice_render_next(render, out, marker))
            break;
        wav_write(wav, out.data(), out.size());
    }
    if (render.reader.failed) {
        wav_close(wav);
        return fail("cannot read " + o.input);
    }
    return finish(wav, o);
}

int render_music(const RenderOptions& o)
{
    if (o.native)
        return fail("--native is for voice files");
    std::ifstream in(o.input, std::ios::binary);
    std::vector<std::uint8_t> image;
    image.reserve(64 * 1024);
    char c;
    // Stops one byte past the limit, enough to tell a file that is too large from one that just
    // fits without reading the rest.
    while (image.size() <= largest_music_file && in.get(c))
        image.push_back(static_cast<std::uint8_t>(c));
    // The end of the file sets other stream flags than bad(), so a normal end does not count as an
    // error.
    if (in.bad())
        return fail("cannot read " + o.input);
    if (image.size() > largest_music_file)
        return fail(o.input + ": music file too large");
    CmfHeader header;
    // The code below uses the header's offsets and instrument count without further bounds checks,
    // so this check has to come first.
    if (const std::string problem = cmf_check(image.data(), image.size(), header); !problem.empty())
        return fail(o.input + ": " + problem);

    FmRender fm;
    std::FILE* log = nullptr;
    if (!o.oplog.empty()) {
        // The log is a plain FILE with no owner to close it: a return added below must close it,
        // as the existing ones do.
        log = std::fopen(o.oplog.c_str(), "w");
        if (!log)
            return fail("cannot create " + o.oplog);
        fm.oplog = log;
    }
    fm_open(fm, static_cast<std::uint32_t>(o.rate));
    // An offset of 0 means the file brings no instruments, and the sequencer's list stays as
    // fm_open left it.
    if (header.instrument_offset != 0) {
        for (std::size_t i = 0; i < header.instrument_count; ++i) {
            Instrument patch{};
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(header.instrument_offset + i * cmf_instrument_size),
                        cmf_instrument_size, patch.begin());
            fm.seq.instruments.push_back(patch);
        }
    }
    // The music runs from its offset to the end of the image. The instruments are in the list
    // before play starts.
    fm_play(fm, std::vector<std::uint8_t>(image.begin() + header.music_offset, image.end()), header.ticks_per_second);
    WavFile wav;
    if (!wav_open(wav, o.output, o.rate, 2)) {
        if (log)
            std::fclose(log);
        return fail("cannot create " + o.output);
    }
    std::vector<std::int16_t> out(2 * 4096);
    for (;;) {
        const int frames = fm_render(fm, out.data(), 4096);
        wav_write(wav, out.data(), static_cast<std::size_t>(2 * frames));
        // A short block is the end. Music that fills its last block exactly takes one more call,
        // which gives 0 frames and writes nothing.
        if (frames < 4096)
            break;
    }
    // Closing flushes what is still buffered, so a full disk may show up only here. The WAV file
    // is then closed too, but the command fails.
    if (log && std::fclose(log) != 0) {
        wav_close(wav);
        return fail("cannot write " + o.oplog);
    }
    return finish(wav, o);
}

} // namespace

// The kind comes from file_kind, not from an option. Options that suit just one kind are refused
// in the function for that kind.
int render_command(const RenderOptions& o)
{
    switch (file_kind(o.input)) {
    case FileKind::voice: return render_voice(o);
    case FileKind::music: return render_music(o);
    case FileKind::unreadable: return fail("cannot open " + o.input);
    case FileKind::other: break;
    }
    return fail(o.input + ": not a voice or music file");
}

} // namespace cardkit
