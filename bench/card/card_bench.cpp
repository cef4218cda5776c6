// How many times faster than real time the card kit decodes voice files and renders FM music.
// The counter "x_real_time" is seconds of sound made per second of CPU time; the goals are 200
// for decoding and 60 for FM rendering with the Nuked core on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/cmf_file.h"
#include "pc/card/fm_render.h"
#include "pc/card/voice_render.h"

namespace {

using namespace pc::card;
using namespace sound;

std::vector<std::uint8_t> load(const std::string& name)
{
    std::ifstream in(std::string(VOX_TESTDATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Decoding to the file's own samples (what --native writes).
void decode_native(benchmark::State& state, const char* name)
{
    const auto file = load(name);
    double seconds = 0;
    for (auto _ : state) {
        MemoryBytes memory{file.data(), file.size(), 0};
        VocReader reader;
        voc_open(reader, memory_stream(memory));
        std::vector<std::int16_t> out(4096);
        for (VocChunk c; (c = voc_read(reader, out.data(), out.size())).frames != 0 || c.marker >= 0;) {
            seconds += static_cast<double>(c.frames) / c.rate;
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// Decoding and converting to 44100 Hz stereo, as playback does.
void decode_for_output(benchmark::State& state, const char* name)
{
    const auto file = load(name);
    double seconds = 0;
    for (auto _ : state) {
        MemoryBytes memory{file.data(), file.size(), 0};
        VoiceRender render;
        voice_render_open(render, memory_stream(memory), 44100, true);
        std::vector<std::int16_t> out;
        std::int32_t marker;
        while (voice_render_next(render, out, marker)) {
            seconds += static_cast<double>(out.size() / 2) / 44100;
            out.clear();
        }
    }
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void fm_rendering(benchmark::State& state)
{
    const auto file = load("cmf/2.cmf");
    CmfHeader h;
    cmf_check(file.data(), file.size(), h);
    double seconds = 0;
    std::vector<std::int16_t> out(2 * 1024);
    for (auto _ : state) {
        FmRender fm;
        fm_open(fm, 44100);
        for (std::size_t i = 0; i < h.instrument_count; ++i) {
            Instrument patch;
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(h.instrument_offset + 16 * i), 16, patch.begin());
            fm.seq.instruments.push_back(patch);
        }
        fm_play(fm, std::vector<std::uint8_t>(file.begin() + h.music_offset, file.end()), h.ticks_per_second,
                cmf_tempo_base(h));
        // The first 30 seconds of the song, in the output callback's pieces.
        for (int i = 0; i < 30 * 44100 / 1024; ++i) {
            fm_render(fm, out.data(), 1024);
            benchmark::DoNotOptimize(out.data());
        }
        seconds += 30.0 * 1024 * (44100 / 1024) / 44100;
    }
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// The Nuked core alone, with no music: the ceiling for fm_rendering. A sounding chip costs the
// core itself more (its branches follow the music), so fm_rendering stays below it although the
// sequencer and the rest take well under 1 % of its instructions.
void fm_chip_only(benchmark::State& state)
{
    FmRender fm;
    fm_open(fm, 44100);
    std::vector<std::int16_t> out(2 * 1024);
    double seconds = 0;
    for (auto _ : state) {
        for (int i = 0; i < 30 * 44100 / 1024; ++i) {
            fm_render(fm, out.data(), 1024);
            benchmark::DoNotOptimize(out.data());
        }
        seconds += 30.0 * 1024 * (44100 / 1024) / 44100;
    }
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_CAPTURE(decode_native, pcm_u8, "voc/pcm_u8.voc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_native, pcm_s16, "voc/pcm_s16le_mono.voc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_native, alaw, "voc/pcm_alaw.voc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_native, adpcm_4bit, "voc/adpcm_4bit.voc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_native, adpcm_2bit, "voc/adpcm_2bit.voc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_for_output, pcm_u8, "voc/pcm_u8.voc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_for_output, pcm_s16, "voc/pcm_s16le_mono.voc")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode_for_output, adpcm_2bit, "voc/adpcm_2bit.voc")->Unit(benchmark::kMillisecond);
BENCHMARK(fm_rendering)->Unit(benchmark::kMillisecond);
BENCHMARK(fm_chip_only)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
