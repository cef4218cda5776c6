// The ADPCM encoder's quality and speed for each pack and search width. Prints figures:
//   - SNR: the decoded test signal (two tones and noise, 3 s at 8000 Hz) against the input, at
//     full level and at half level, beside a code-by-code (greedy) encoder's;
//   - seconds of CPU time to encode a minute of 22,050 Hz sound, block by block as cardkit does
//     (the best of three runs, as other work on the machine only ever adds to it).
// The goals: at the default width (*), at least 5 dB above code by code at full level for every
// pack, and under a second for the minute.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "sound/adpcm_baseline.h"
#include "sound/adpcm_encoder.h"
#include "sound/sound_test_support.h"
#include "sound/voc_encoder.h"

namespace {

using namespace sound;
using namespace sound_test;

struct Codec {
    const char* name;
    VocCodec codec;
};

// What the decoder makes of `input` encoded in the format's blocks.
std::vector<std::int16_t> round_trip(AdpcmPack pack, const VocEncoding& format, const std::vector<std::int16_t>& input)
{
    std::vector<std::int16_t> out;
    const std::size_t block = voc_block_frames(format);
    for (std::size_t start = 0; start < input.size(); start += block) {
        const std::size_t count = std::min(block, input.size() - start);
        for (const std::uint8_t v : adpcm_encode_block(pack, input.data() + start, count, format.adpcm_paths).decoded)
            out.push_back(u8_to_linear(v));
        out.resize(start + count); // the spare codes of the last byte
    }
    return out;
}

double seconds_for_a_minute(VocEncoding format, const std::vector<std::int16_t>& minute)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        RecordingFile file;
        file.keep_states = false;
        VocWriter writer;
        voc_encode_start(writer, file.stream(), format);
        const std::size_t block = voc_block_frames(format);
        const std::clock_t start = std::clock();
        for (std::size_t at = 0; at < minute.size(); at += block)
            voc_encode_block(writer, format, minute.data() + at, std::min(block, minute.size() - at));
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

} // namespace

int main()
{
    const auto full = two_tones_and_noise(3 * 8000);
    const auto half = two_tones_and_noise(3 * 8000, 0.5);
    std::vector<std::int16_t> minute;
    while (minute.size() < 60 * 22050)
        minute.insert(minute.end(), full.begin(), full.end());
    minute.resize(60 * 22050);

    std::printf("%-9s %6s %9s %9s %9s %12s\n", "codec", "paths", "SNR dB", "gain dB", "half: dB", "s/minute");
    for (const Codec c : {Codec{"adpcm4", VocCodec::adpcm4}, Codec{"adpcm2.6", VocCodec::adpcm26}, Codec{"adpcm2", VocCodec::adpcm2}}) {
        const AdpcmPack pack = voc_adpcm_pack(c.codec);
        const double greedy = snr_db(full, greedy_adpcm(pack, full));
        std::printf("%-9s %6s %9.2f %9s %9.2f\n", c.name, "greedy", greedy, "", snr_db(half, greedy_adpcm(pack, half)));
        for (const int paths : {1, 4, 8, 16, 24, 32, 64}) {
            VocEncoding at_8000, at_22050;
            voc_format(at_8000, c.codec, 8000, 1);
            voc_format(at_22050, c.codec, 22050, 1);
            const bool chosen = paths == at_8000.adpcm_paths;
            at_8000.adpcm_paths = at_22050.adpcm_paths = paths;
            const double snr = snr_db(full, round_trip(pack, at_8000, full));
            std::printf("%-9s %5d%s %9.2f %+9.2f %9.2f %12.3f\n", c.name, paths, chosen ? "*" : " ", snr, snr - greedy,
                        snr_db(half, round_trip(pack, at_8000, half)), seconds_for_a_minute(at_22050, minute));
        }
    }
    return 0;
}
