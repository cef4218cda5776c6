// cardkit render: a voice or music file to a WAV file, as fast as the machine can.
#include "cardkit/render.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "cardkit/cardkit.h"
#include "cardkit/texts.h"
#include "cardkit/sound_out.h"
#include "pc/card/fm_render.h"
#include "pc/card/voice_render.h"
#include "sound/cmf_file.h"

namespace cardkit {

namespace {

using namespace pc::card;
using namespace sound;

// The voice's decoded samples at the rate and channel count of its first sound, without
// resampling. A silence lasts as long as it does at its own rate: that many samples at this rate.
std::string render_native(VocReader& reader, const std::string& input, SoundOut& sound, OutputFile& out,
                          SoundFormat format)
{
    std::vector<std::int16_t> decoded(4096);
    std::vector<std::int16_t> samples;
    int channels = 0;
    std::uint32_t rate = 0;
    double silence_before = 0; // seconds of silence before the first sound
    const auto write_silence = [&](double seconds) {
        // 0.5 seconds at 11025 Hz is 5512.5 frames, rounded to 5513; in stereo that is 11026
        // zeros. Rate and channels must be set before this runs.
        samples.assign(static_cast<std::size_t>(std::llround(seconds * rate)) * static_cast<std::size_t>(channels), 0);
        sound_out_write(sound, samples.data(), samples.size());
    };
    for (;;) {
        const VocChunk chunk = voc_read(reader, decoded.data(), decoded.size());
        // Looked at before the frame count, so that a marker with no frames does not end the loop.
        if (chunk.marker >= 0)
            continue;
        if (chunk.frames == 0)
            break;
        if (chunk.silence) {
            // 4000 frames at a silence block's own 8000 Hz are 0.5 seconds, whatever the output's
            // rate.
            const double seconds = static_cast<double>(chunk.frames) / chunk.rate;
            if (channels == 0)
                silence_before += seconds;
            else
                write_silence(seconds);
            continue;
        }
        // The first sound fixes rate and channels for the whole output, so sound_out_start has to
        // wait for it, and the silence held back is written right after.
        if (channels == 0) {
            channels = chunk.channels;
            rate = chunk.rate;
            sound_out_start(sound, out, format, static_cast<int>(rate), channels);
            write_silence(silence_before);
        }
        samples.clear();
        for (std::size_t f = 0; f < chunk.frames; ++f) {
            const std::int16_t* frame = decoded.data() + f * chunk.channels;
            if (channels == chunk.channels) {
                samples.insert(samples.end(), frame, frame + channels);
            } else if (channels == 1) { // later stereo, mixed down
                // The sum is taken as int, so two samples of 32767 add up to 65534 and halve to
                // 32767 without overflow.
                samples.push_back(static_cast<std::int16_t>((frame[0] + frame[1]) / 2));
            } else { // later mono, on both sides
                samples.push_back(frame[0]);
                samples.push_back(frame[0]);
            }
        }
        sound_out_write(sound, samples.data(), samples.size());
        if (!sound.problem.empty())
            return sound.problem;
    }
    // The output is started even so, since render_voice goes on to sound_out_finish.
    if (channels == 0) { // no sound at all: the silence at the rate of its first block, or nothing
        channels = 1;
        rate = reader.silence_rate ? reader.silence_rate : 8000;
        sound_out_start(sound, out, format, static_cast<int>(rate), channels);
        write_silence(silence_before);
    }
    return reader.failed ? "cannot read " + shown_name(input) : sound.problem;
}

std::string render_voice(InputFile& in, OutputFile& out, const RenderOptions& o)
{
    if (!o.oplog.empty())
        return "--oplog is for music files";
    if (std::string problem = input_hold(in); !problem.empty())
        return problem;
    VoiceRender render;
    switch (voice_render_open(render, input_stream(in), static_cast<std::uint32_t>(o.rate), true, o.dac)) {
    case VocOpen::ok: break;
    case VocOpen::not_voice: return shown_name(in.name) + ": not a Creative Voice File";
    case VocOpen::read_error: return "cannot read " + shown_name(in.name);
    }
    SoundOut sound;
    if (o.native) {
        if (std::string problem = render_native(render.reader, in.name, sound, out, o.format); !problem.empty())
            return problem;
        return sound_out_finish(sound);
    }
    sound_out_start(sound, out, o.format, o.rate, 2);
    std::vector<std::int16_t> samples;
    std::int32_t marker = -1;
    for (;;) {
        samples.clear();
        if (!voice_render_next(render, samples, marker))
            break;
        sound_out_write(sound, samples.data(), samples.size());
        if (!sound.problem.empty())
            return sound.problem;
    }
    // The loop's end does not tell a finished file from a broken read, so the reader is asked
    // before the output is completed.
    if (render.reader.failed)
        return "cannot read " + shown_name(in.name);
    return sound_out_finish(sound);
}

std::string render_music(InputFile& in, OutputFile& out, const RenderOptions& o, std::FILE* oplog)
{
    if (o.native)
        return "--native is for voice files";
    // The whole file is held in memory because the header's offsets point into it;
    // largest_input_file bounds that.
    if (std::string problem = input_read_whole(in, largest_input_file); !problem.empty())
        return problem;
    const std::vector<std::uint8_t>& image = in.bytes;
    CmfHeader header;
    // Must come before the copies below: they use the header's offsets and counts as they are,
    // with no check of their own.
    if (const std::string problem = cmf_check(image.data(), image.size(), header); !problem.empty())
        return shown_name(in.name) + ": " + problem;

    FmRender fm;
    fm.oplog = oplog;
    if (!fm_open(fm, static_cast<std::uint32_t>(o.rate)))
        return "the FM chip needs libadplug (" VOX_ADPLUG_SONAME "), which cannot be loaded";
    // An offset of 0 adds no instruments and leaves fm.seq.instruments as fm_open left it.
    // Otherwise instrument i starts i times cmf_instrument_size bytes after the offset, and the
    // file's order is kept.
    if (header.instrument_offset != 0) {
        for (std::size_t i = 0; i < header.instrument_count; ++i) {
            Instrument patch{};
            std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(header.instrument_offset + i * cmf_instrument_size),
                        cmf_instrument_size, patch.begin());
            fm.seq.instruments.push_back(patch);
        }
    }
    fm_play(fm, std::vector<std::uint8_t>(image.begin() + header.music_offset, image.end()), header.ticks_per_second,
            cmf_tempo_base(header));
    SoundOut sound;
    sound_out_start(sound, out, o.format, o.rate, 2);
    std::vector<std::int16_t> samples(2 * 4096);
    for (;;) {
        // A short count marks the end and is written before the loop stops: 10000 frames come as
        // 4096, 4096 and 1808. Exactly 8192 frames take a third call that returns 0.
        const int frames = fm_render(fm, samples.data(), 4096);
        sound_out_write(sound, samples.data(), static_cast<std::size_t>(2 * frames));
        if (!sound.problem.empty())
            return sound.problem;
        if (frames < 4096)
            break;
    }
    return sound_out_finish(sound);
}

} // namespace

// Leaves output_finish to the caller, so a failed render never reaches the rename. oplog may be
// null, as it is from render_batch; a voice file takes no notice of it.
std::string render_file(InputFile& in, OutputFile& out, const RenderOptions& o, std::FILE* oplog)
{
    switch (input_kind(in)) {
    case FileKind::voice: return render_voice(in, out, o);
    case FileKind::music: return render_music(in, out, o, oplog);
    case FileKind::other: break;
    }
    return shown_name(in.name) + ": not a voice or music file";
}

OutputAccess render_access(const RenderOptions& o)
{
    // This matters when the output is written through: seek makes output_open use a spool file,
    // while forward writes directly to the destination.
    return o.format == SoundFormat::flac ? OutputAccess::seek : OutputAccess::forward;
}

// Checks the options first, then hands over to render_batch or renders one file itself. In the
// single-file part, problem holds the first failure: later steps are skipped once it is set, apart
// from closing the log's stream, and the destructors undo what was opened.
int render_command(const Arguments& args)
{
    RenderOptions o;
    const std::string* output = args.value("-o");
    const std::string* dir = args.value("-d");
    if (const std::string* rate = args.value("--rate")) {
        long value = 0;
        if (!whole_number(*rate, 1000, 384000, value))
            return fail("--rate takes a whole number of Hz from 1000 to 384000");
        o.rate = static_cast<int>(value);
    }
    o.native = args.has("--native");
    o.dac = dac_from_environment();
    // An explicit --dac overrides the environment and conflicts with --native; a mode that came
    // from the environment alone does not.
    if (const std::string* dac = args.value("--dac")) {
        if (!dac_mode(*dac, o.dac))
            return fail("--dac takes clean or card");
        if (o.native)
            return fail("--native writes the samples as they stand: it takes no --dac");
    }
    if (const std::string* oplog = args.value("--oplog"))
        o.oplog = *oplog;
    if (const std::string* format = args.value("--format")) {
        if (*format != "wav" && *format != "flac")
            return fail("--format takes wav or flac");
        o.format = *format == "flac" ? SoundFormat::flac : SoundFormat::wav;
    } else if (output) {
        // With no --format the output's name decides; with -d there is no such name and the
        // default, WAV, stays.
        o.format = sound_format_of(*output);
    }
    if (output && dir)
        return fail("-o writes one file and -d a folder of them: give one of the two");
    if (dir) {
        if (!o.oplog.empty())
            return fail("--oplog is for one file rendered with -o");
        // 0 lets render_batch choose by the cores available.
        int jobs = 0;
        if (const std::string* given = args.value("-j")) {
            long value = 0;
            if (!whole_number(*given, 1, 64, value))
                return fail("-j takes a whole number of jobs from 1 to 64");
            jobs = static_cast<int>(value);
        }
        return render_batch(args.files, *dir, o, jobs);
    }
    if (!output)
        return fail("render needs -o OUT.wav, or -d DIR for many files");
    if (args.has("-j"))
        return fail("-j is for many files rendered with -d");
    if (args.files.size() != 1)
        return fail("-o takes one FILE; -d DIR renders many");
    if (*output == "-" && o.oplog == "-")
        return fail("-o and --oplog cannot both be standard output");
    const std::string& input = args.files[0];

    InputFile in;
    OutputFile out;
    OutputFile log;
    std::FILE* oplog = nullptr;
    std::string problem = input_open(in, input);
    if (problem.empty())
        problem = output_open(out, *output, true, {input}, render_access(o));
    if (problem.empty() && !o.oplog.empty()) {
        // The output counts as an input here, so that the log cannot land on the sound file.
        problem = output_open(log, o.oplog, true, {input, *output});
        // The log is written through the C library, on a descriptor of its own.
        if (problem.empty() && !(oplog = ::fdopen(::dup(log.fd), "w")))
            problem = output_failure(log);
    }
    if (problem.empty())
        problem = render_file(in, out, o, oplog);
    // fclose stands ahead of the test of problem, so that it runs after a failed render too. It
    // writes out what stdio still buffers, which must happen before output_finish flushes and
    // renames the log; closing the duplicate leaves log.fd open for that.
    if (oplog && std::fclose(oplog) != 0 && problem.empty())
        problem = output_failure(log);
    if (problem.empty() && !o.oplog.empty())
        problem = output_finish(log);
    // The log is finished first, so if that fails, a sound file still under its temporary name is
    // not put in place either.
    if (problem.empty())
        problem = output_finish(out);
    return problem.empty() ? 0 : fail(problem);
}

} // namespace cardkit
