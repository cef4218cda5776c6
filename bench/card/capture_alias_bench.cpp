// What a rate conversion leaves in a recording, from 44100 and 48000 Hz (what sound devices
// capture at) to the recording rates the workbench offers: SDL's own (SDL_AudioStream, which SDL
// would use if a recording let it change the rate) beside the card kit's (capture_conversion.h,
// which a recording uses). Prints figures:
//   capture_alias_bench
// For each pair of rates: the strongest alias of a tone above the recording's Nyquist frequency
// (swept from 1.1 to 5 times it), relative to the same tone in the band, in the 8-bit samples a
// recording keeps, and for SDL also in 16 bits (its conversion alone). The goal: aliases below
// -60 dB.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/card/capture_conversion.h"

namespace {

// The amplitude of `hz` in samples at `rate`, through a Kaiser window (beta 20).
double amplitude_at(const std::vector<double>& x, double rate, double hz)
{
    const double n = static_cast<double>(x.size());
    std::complex<double> sum = 0;
    double weight = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = 2 * static_cast<double>(i) / (n - 1) - 1;
        const double w = std::cyl_bessel_i(0.0, 20 * std::sqrt(std::max(0.0, 1 - t * t)));
        sum += x[i] * w * std::polar(1.0, -2 * M_PI * hz * static_cast<double>(i) / rate);
        weight += w;
    }
    return 2 * std::abs(sum) / weight;
}

// A second and a half of a tone at `from` Hz, converted by SDL to `to` Hz in `format`; the converted
// samples on a scale of 1 (a second from the first tenth on).
std::vector<double> converted(double hz, int from, int to, SDL_AudioFormat format)
{
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, from, format ? format : AUDIO_U8, 1, to);
    std::vector<std::int16_t> tone(static_cast<std::size_t>(from) * 3 / 2);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(std::lround(0.7 * 32767 * std::sin(2 * M_PI * hz * static_cast<double>(i) / from)));
    SDL_AudioStreamPut(stream, tone.data(), static_cast<int>(tone.size() * 2));
    SDL_AudioStreamFlush(stream);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
    SDL_AudioStreamGet(stream, bytes.data(), static_cast<int>(bytes.size()));
    SDL_FreeAudioStream(stream);
    if (format == 0) { // the card kit's conversion, from 8 bits as the device hands them on
        std::vector<std::uint8_t> narrow(tone.size());
        for (std::size_t i = 0; i < tone.size(); ++i)
            narrow[i] = static_cast<std::uint8_t>(128 + tone[i] / 256);
        pc::card::CaptureConversion c;
        pc::card::capture_conversion_open(c, from, to);
        bytes.clear();
        for (std::size_t at = 0; at < narrow.size(); at += 512) {
            pc::card::capture_convert(c, narrow.data() + at, std::min<std::size_t>(512, narrow.size() - at));
            bytes.insert(bytes.end(), c.narrow.begin(), c.narrow.end());
        }
        format = AUDIO_U8;
    }
    std::vector<double> out;
    if (format == AUDIO_U8) {
        for (const std::uint8_t b : bytes)
            out.push_back((b - 128) / 128.0);
    } else {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            out.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)) / 32768.0);
    }
    const std::size_t tenth = static_cast<std::size_t>(to) / 10;
    if (out.size() < tenth + static_cast<std::size_t>(to)) {
        std::fprintf(stderr, "short: %zu of %d\n", out.size(), to);
        std::exit(1);
    }
    return std::vector<double>(out.begin() + static_cast<std::ptrdiff_t>(tenth), out.begin() + static_cast<std::ptrdiff_t>(tenth + static_cast<std::size_t>(to)));
}

// The strongest alias of tones above the recording's Nyquist frequency, in dB of an in-band tone.
double worst_alias(int from, int to, SDL_AudioFormat format, double& at)
{
    const double reference = amplitude_at(converted(to * 0.2, from, to, format), to, to * 0.2);
    double worst = -300;
    for (double part = 1.1; part <= 5.0; part += 0.125) {
        const double hz = part * to / 2; // from just above the Nyquist frequency to 2.5 times the rate
        if (hz >= from / 2.0)
            break;
        double alias = std::fmod(hz, to);
        if (alias > to / 2.0)
            alias = to - alias;
        const double level = 20 * std::log10(amplitude_at(converted(hz, from, to, format), to, alias) / reference);
        if (level > worst) {
            worst = level;
            at = hz;
        }
    }
    return worst;
}

std::string format_db(double db, double hz)
{
    char text[64];
    std::snprintf(text, sizeof text, "%6.1f dB (a tone at %.0f Hz)", db, hz);
    return text;
}

} // namespace

int main()
{
    if (SDL_Init(0) != 0) {
        std::printf("capture_alias: SDL cannot start: %s\n", SDL_GetError());
        return 1;
    }
    SDL_version v;
    SDL_GetVersion(&v);
    std::printf("SDL %d.%d.%d's conversion and the card kit's for a recording: strongest alias of a tone above\n"
                "the recording's Nyquist frequency, against the same tone in the band (goal: below -60 dB)\n",
                v.major, v.minor, v.patch);
    for (const int from : {44100, 48000})
        for (const int to : {4000, 6000, 8000, 11025}) {
            double at16 = 0, at8 = 0, ours_at = 0;
            const double in16 = worst_alias(from, to, AUDIO_S16SYS, at16);
            const double in8 = worst_alias(from, to, AUDIO_U8, at8);
            const double ours = worst_alias(from, to, 0, ours_at);
            // A tone the card kit takes out below half an 8-bit step leaves nothing at all.
            const std::string kit = ours < -200 ? "none left in 8 bits" : format_db(ours, ours_at);
            std::printf("%5d Hz to %5d Hz: SDL %s in 16 bits, %6.1f dB in 8 bits; the card kit %s\n", from, to,
                        format_db(in16, at16).c_str(), in8, kit.c_str());
        }
    SDL_Quit();
    return 0;
}
