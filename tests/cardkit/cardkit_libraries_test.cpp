// The libraries cardkit loads only when a command needs them: a command that opens no audio
// device maps no SDL, only encode and a FLAC render map libsndfile, only what converts a rate
// maps libsoxr, and only music maps the FM chip's library. What a run mapped is read
// from the dynamic loader's own report (LD_DEBUG=files), which names every library it opens,
// linked or loaded later.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardkit_fixture.h"

using namespace cardkit_test;

namespace {

TEST_F(Cardkit, ACommandLoadsOnlyTheLibrariesItNeeds)
{
    const std::string sdl = "libSDL2-2.0.so.0", sndfile = "libsndfile.so.1", soxr = "libsoxr.so.0",
                      opl = VOX_ADPLUG_SONAME;
    const std::string voc = "'" + data_file("voc/jetpack-adpcm2.voc") + "'";
    const std::string cmf = "'" + data_file("cmf/sndtrack.cmf") + "'";
    const std::string wav = "'" + path("RENDERED.WAV") + "'";
    struct Case {
        std::string arguments;
        std::vector<std::string> loaded;
        std::vector<std::string> absent; // SDL's sound servers may bring libsndfile with them (PulseAudio does)
    };
    // In order: render writes the WAV file that encode reads (and resamples).
    const Case cases[] = {
        {"info " + voc, {}, {sdl, sndfile, soxr, opl}},
        {"info " + cmf, {}, {sdl, sndfile, soxr, opl}},
        {"render " + voc + " -o " + wav, {soxr}, {sdl, sndfile, opl}},
        {"render " + voc + " --native -o '" + path("NATIVE.WAV") + "'", {}, {sdl, sndfile, soxr, opl}},
        {"render " + cmf + " --rate 8000 -o '" + path("MUSIC.FLAC") + "'", {opl, sndfile}, {sdl}},
        {"status", {sdl}, {opl}},
        {"encode " + wav + " '" + path("ENCODED.VOC") + "' --codec pcm8 --rate 8000", {sndfile, soxr}, {sdl}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result r = run_with("SDL_AUDIODRIVER=dummy LD_DEBUG=files", c.arguments);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto mapped = [&](const std::string& library) {
            return r.err.find("file=" + library + " ") != std::string::npos;
        };
        for (const std::string& library : c.loaded)
            EXPECT_TRUE(mapped(library)) << library;
        for (const std::string& library : c.absent)
            EXPECT_FALSE(mapped(library)) << library;
    }
}

} // namespace
