// cardkit encode: a voice file made from any sound file libsndfile reads. The voice file is
// written under a temporary name in its folder and renamed into place when complete, so that
// a failed or stopped run leaves no partial file behind.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardkit/cardkit.h"
#include "cardkit/output_file.h"
#include "cardkit/sound_in.h"
#include "pc/card/file_streams.h"
#include "sound/voc_encoder.h"

namespace cardkit {

namespace {

using namespace pc::card;
using namespace sound;

// The codecs encode writes; voc_codec_name gives their names.
constexpr VocCodec encodable[] = {VocCodec::pcm_u8, VocCodec::pcm_s16, VocCodec::alaw,   VocCodec::mulaw,
                                  VocCodec::adpcm4, VocCodec::adpcm26, VocCodec::adpcm2};

// Kept by hand for the messages: a codec added to `encodable` must be added here too.
constexpr const char* codec_list = "pcm8, pcm16, alaw, mulaw, adpcm4, adpcm2.6 or adpcm2";

// Sound longer than this shows its progress on a terminal.
constexpr double progress_after_seconds = 5;

// Prints only when the whole percentage changes, so a long file does not flood the terminal.
// `total` must be above zero. 30,000 of 80,000 frames show as 37%; a count past the total stays at
// 100%.
void show_progress(std::int64_t done, std::int64_t total, int& shown)
{
    const int percent = static_cast<int>(100 * std::min(done, total) / total);
    if (percent != shown) {
        shown = percent;
        std::fprintf(stderr, "\rcardkit: encoding %d%%", percent);
        std::fflush(stderr);
    }
}

std::string hz(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f Hz", rate);
    return text;
}

struct EncodeOptions {
    std::string input;
    std::string output;
    // Points into `encodable`, which lives as long as the program; null until a name has matched.
    const VocCodec* codec = nullptr;
    long rate = 0;     // 0: the input's
    int channels = 0;  // 0: the input's, at most 2
    bool force = false;
};

// Returns "" or what is wrong. `args` must hold two files, the input and then the output.
std::string parse(const Arguments& args, EncodeOptions& o)
{
    const std::string* codec = args.value("--codec");
    if (!codec)
        return "encode needs --codec C (" + std::string(codec_list) + ")";
    for (const VocCodec& c : encodable)
        if (*codec == voc_codec_name(c))
            o.codec = &c;
    if (!o.codec)
        return "unknown codec " + *codec + " (" + codec_list + ")";
    if (const std::string* rate = args.value("--rate"); rate && !whole_number(*rate, 1, 1'000'000, o.rate))
        return "--rate takes a whole number of Hz from 1 to 1000000";
    if (const std::string* channels = args.value("--channels")) {
        long count = 0;
        if (!whole_number(*channels, 1, 2, count))
            return "--channels takes 1 or 2";
        o.channels = static_cast<int>(count);
    }
    o.force = args.has("--force");
    o.input = args.files[0];
    o.output = args.files[1];
    return "";
}

} // namespace

int encode_command(const Arguments& args)
{
    EncodeOptions o;
    if (const std::string problem = parse(args, o); !problem.empty())
        return fail(problem);
    OutputFile out;
    if (const std::string problem = output_open(out, o.output, o.force, {o.input}, OutputAccess::seek); !problem.empty())
        return fail(problem);

    SoundIn in;
    if (const std::string problem = sound_in_open(in, o.input); !problem.empty())
        return fail("cannot read " + o.input + ": " + problem);
    const VocCodec codec = *o.codec;
    const bool mono_only = voc_is_adpcm8(codec);
    // Stereo asked for by name is refused; stereo that merely comes from the input is mixed down
    // below.
    if (mono_only && o.channels == 2)
        return fail(std::string(voc_codec_name(codec)) + " is mono only");
    // The user's count wins, then the codec's limit, then the input's own count up to 2: a
    // six-channel file becomes stereo, or mono for a mono-only codec.
    const int channels = o.channels ? o.channels : mono_only ? 1 : std::min(in.info.channels, 2);
    if (channels < in.info.channels)
        std::fprintf(stderr, "cardkit: mixing the %d channels down to %s\n", in.info.channels, channels == 1 ? "mono" : "stereo");
    const long asked = o.rate ? o.rate : in.info.samplerate;
    VocEncoding format;
    // A rate given by --rate is already within this bound; the cap is for the input's own.
    const auto rate = static_cast<std::uint32_t>(std::min(asked, 1'000'000L));
    if (const std::string problem = voc_format(format, codec, rate, channels); !problem.empty())
        return fail("cannot encode " + std::string(voc_codec_name(codec)) + " at " + std::to_string(asked) + " Hz: " + problem);
    if (format.rate != static_cast<double>(asked))
        std::fprintf(stderr, "cardkit: a type-1 block cannot hold %ld Hz; encoding at %s, the nearest it can\n", asked,
                     hz(format.rate).c_str());
    // Resamples to the rate the format will really carry, not the one asked for, so that the sound
    // keeps its pitch and length.
    if (const std::string problem = sound_in_deliver(in, channels, format.rate); !problem.empty())
        return fail("cannot resample: " + problem);

    VocWriter writer;
    if (voc_encode_start(writer, host_stream(out.fd), format) != 0)
        return fail(output_failure(out));

    // In frames of the input, as is in.frames_read, so the two compare directly whatever the
    // resampling. Zero or less gives no progress and no check for an early end.
    const std::int64_t total = sound_in_frames(in);
    const bool progress = ::isatty(2) && total > 0 && static_cast<double>(total) / in.info.samplerate > progress_after_seconds;
    output_progress_shown = progress;
    // No percentage is -1, so the first call prints even at 0%.
    int shown = -1;
    // In samples, not frames, to match `pending`, where the channels are interleaved: twice the
    // frames for stereo.
    const std::size_t block = voc_block_frames(format) * static_cast<std::size_t>(channels);
    std::vector<std::int16_t> pending;
    std::int64_t frames = 0;
    bool more = true;
    while (more) {
        more = sound_in_read(in, pending);
        // Whole blocks as they fill; the rest at the end.
        std::size_t start = 0;
        // With a block of 4096 samples and 10,000 pending, two blocks are written and 1808 samples
        // wait for the next read. After the last read those 1808 go out as a short block.
        while (pending.size() - start >= block || (!more && start < pending.size())) {
            const std::size_t count = std::min(block, pending.size() - start);
            if (voc_encode_block(writer, format, pending.data() + start, count / static_cast<std::size_t>(channels)) != 0)
                return fail(output_failure(out));
            start += count;
            frames += static_cast<std::int64_t>(count) / channels;
        }
        // Removes what was written in one go, and keeps the remainder at the front for the next
        // read to add to.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
        if (progress)
            show_progress(in.frames_read, total, shown);
    }
    if (progress)
        std::fprintf(stderr, "\r\033[K");
    output_progress_shown = 0;
    // Comes before output_finish, so an input without sound does not put an empty voice file in
    // place.
    if (frames == 0)
        return fail(o.input + " holds no sound");
    if (const std::string problem = output_finish(out); !problem.empty())
        return fail(problem);
    // A cut-off input is a warning and not a failure: what could be read is already in place, and
    // the exit status stays 0.
    if (in.failed || (total > 0 && in.frames_read < total))
        std::fprintf(stderr, "cardkit: %s ends early (cut off?): encoded the %.2f seconds there are\n", o.input.c_str(),
                     static_cast<double>(in.frames_read) / in.info.samplerate);
    return 0;
}

} // namespace cardkit
