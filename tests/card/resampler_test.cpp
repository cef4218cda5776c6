// A voice on its way to the output rate, measured: images and aliases of a tone, the gain across
// the band, a change of rate in the middle of a tone, and the card's held staircase.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "pc/card/capture_conversion.h"
#include "pc/card/resampler.h"
#include "support/spectrum.h"

using namespace pc::card;
using test::amplitudes;
using test::decibels;

namespace {

constexpr double amplitude = 0.5; // of full scale

// A stretch of a sine at `rate`, its phase going on from `start` seconds. It is dithered, so that
// its rounding to 16 bits is noise spread over every bin rather than tones of its own.
std::vector<std::int16_t> sine(double hz, double rate, double seconds, double start = 0)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<double> lsb(-0.5, 0.5);
    std::vector<std::int16_t> s(static_cast<std::size_t>(std::llround(seconds * rate)));
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * (start + static_cast<double>(i) / rate)) +
                                                     lsb(random) + lsb(random)));
    return s;
}

struct Stretch {
    std::vector<std::int16_t> samples; // mono
    double rate;
};

// The left channel of everything the resampler makes of the stretches, on a scale of 1.
std::vector<double> through(Resampler r, const std::vector<Stretch>& stretches)
{
    std::vector<std::int16_t> out;
    for (const Stretch& s : stretches)
        for (std::size_t at = 0; at < s.samples.size(); at += 2048)
            resample(r, s.samples.data() + at, std::min<std::size_t>(2048, s.samples.size() - at), 1, s.rate, out);
    resample_end(r, out);
    std::vector<double> left;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        EXPECT_EQ(out[i], out[i + 1]);
        left.push_back(out[i] / 32768.0);
    }
    return left;
}

Resampler to(std::uint32_t out_rate, DacMode dac = DacMode::clean)
{
    Resampler r;
    r.out_rate = out_rate;
    r.dac = dac;
    return r;
}

// One second of the output from its second second on: every tone falls on a whole bin.
std::vector<double> second_second(const std::vector<double>& out, std::uint32_t rate)
{
    EXPECT_GE(out.size(), 2u * rate);
    return amplitudes(std::vector<double>(out.begin() + rate, out.begin() + 2 * rate));
}

TEST(Resampler, ImagesAndAliasesOfAToneStayBelowMinus100Decibels)
{
    struct Case {
        double in_rate;
        std::uint32_t out_rate;
        double hz;
    };
    for (const Case c : {Case{8000, 44100, 3000}, Case{11025, 44100, 5000}, Case{22222, 44100, 9000},
                         Case{8000, 48000, 3500}, Case{48000, 44100, 20000}}) {
        SCOPED_TRACE(testing::Message() << c.in_rate << " Hz to " << c.out_rate << " Hz, a tone of " << c.hz);
        const std::vector<double> bins = second_second(through(to(c.out_rate), {{sine(c.hz, c.in_rate, 3), c.in_rate}}), c.out_rate);
        const auto tone = static_cast<std::size_t>(c.hz);
        EXPECT_NEAR(bins[tone], amplitude, amplitude * 0.001);
        double worst = 0;
        std::size_t at = 0;
        for (std::size_t k = 0; k < bins.size(); ++k)
            if (k != tone && bins[k] > worst)
                worst = bins[k], at = k;
        EXPECT_LE(decibels(worst / bins[tone]), -100) << "at " << at << " Hz";
    }
}

TEST(Resampler, FlatToATenthOfADecibelUpToNineTenthsOfTheFilesNyquistFrequency)
{
    for (const double rate : {8000.0, 11025.0, 22222.0}) {
        for (double part = 0.05; part <= 0.9001; part += 0.05) {
            const double hz = std::floor(part * rate / 2);
            SCOPED_TRACE(testing::Message() << hz << " Hz at " << rate << " Hz");
            const std::vector<double> bins = second_second(through(to(44100), {{sine(hz, rate, 2.5), rate}}), 44100);
            EXPECT_LE(std::abs(decibels(bins[static_cast<std::size_t>(hz)] / amplitude)), 0.1);
        }
    }
}

TEST(Resampler, EqualRatesPassTheSamplesThrough)
{
    const std::vector<std::int16_t> in = sine(1000, 44100, 0.5);
    const std::vector<double> out = through(to(44100), {{in, 44100}});
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(out[i], in[i] / 32768.0) << i;
}

// Where the rate changes, each stretch rings out into the other and the two are added: the sound
// goes on with no gap, no restart and no click. Only within the filters' reach of the change
// (about 100 samples of the lower rate) may it differ from the tone, as the two stretches' bands
// differ (measured: -10 to -22 dB of a tone that goes on across the change, for a few
// milliseconds); the difference stays inside the higher band.
TEST(Resampler, AToneGoesOnAcrossAChangeOfRateWithoutAClick)
{
    struct Case {
        double first_rate, second_rate;
        std::size_t first_samples; // where the change falls
        double worst_near;         // at most, within the reach of the change (dB)
    };
    for (const Case c : {Case{8000, 8000.0001, 8002, -60}, Case{11025, 11025.0001, 11031, -60}, Case{8000, 11025, 8002, -9},
                         Case{11025, 8000, 11031, -9}, Case{8000, 22222, 8001, -9}, Case{22222, 8000, 22223, -9}}) {
        SCOPED_TRACE(testing::Message() << c.first_rate << " Hz, then " << c.second_rate << " Hz");
        const double hz = 700, change = static_cast<double>(c.first_samples) / c.first_rate;
        Stretch first{sine(hz, c.first_rate, change), c.first_rate};
        const std::vector<double> out = through(to(44100), {first, {sine(hz, c.second_rate, 1, change), c.second_rate}});
        ASSERT_NEAR(static_cast<double>(out.size()), (change + 1) * 44100, 2);
        // On each side of the change, away from it, the tone as it was: its amplitude, and its
        // phase to within the half output frame on which the later stretch may land.
        const double at = change * 44100, reach = 0.015 * 44100, w = 2 * M_PI * hz / 44100;
        double near = 0;
        for (std::size_t k = 4410; k + 4410 < out.size(); ++k)
            if (std::abs(static_cast<double>(k) - at) < reach)
                near = std::max(near, std::abs(out[k] - amplitude * std::sin(w * static_cast<double>(k))));
        const auto fit = [&](std::size_t from, std::size_t to) { // a sin + b cos by least squares, and what is left
            double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
            for (std::size_t k = from; k < to; ++k) {
                const double sn = std::sin(w * static_cast<double>(k)), cs = std::cos(w * static_cast<double>(k));
                ss += sn * sn, sc += sn * cs, cc += cs * cs, ys += out[k] * sn, yc += out[k] * cs;
            }
            const double det = ss * cc - sc * sc, a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
            double left = 0;
            for (std::size_t k = from; k < to; ++k)
                left = std::max(left, std::abs(out[k] - a * std::sin(w * static_cast<double>(k)) - b * std::cos(w * static_cast<double>(k))));
            return std::array<double, 3>{std::hypot(a, b), std::atan2(b, a), left};
        };
        const auto before = fit(4410, static_cast<std::size_t>(at - reach)), after = fit(static_cast<std::size_t>(at + reach), out.size() - 4410);
        for (const auto& side : {before, after}) {
            EXPECT_NEAR(decibels(side[0] / amplitude), 0, 0.01);
            EXPECT_LE(decibels(side[2] / amplitude), -60);
        }
        EXPECT_LE(std::abs(before[1] - after[1]) / w, 0.5) << "frames between the stretches' times";
        EXPECT_LE(decibels(near / amplitude), c.worst_near);
        // Nothing of the change reaches above the higher band: no click.
        std::vector<double> around(out.begin() + static_cast<std::ptrdiff_t>(at) - 2205, out.begin() + static_cast<std::ptrdiff_t>(at) + 2205);
        for (std::size_t k = 0; k < around.size(); ++k)
            around[k] *= 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(k) / static_cast<double>(around.size()));
        const std::vector<double> bins = amplitudes(around);
        const double band = std::max(c.first_rate, c.second_rate) / 2, bin_hz = 44100.0 / static_cast<double>(around.size());
        double above = 0;
        for (std::size_t k = static_cast<std::size_t>(band / bin_hz) + 1; k < bins.size(); ++k)
            above = std::max(above, bins[k]);
        EXPECT_LE(decibels(above / amplitude), -90) << "above " << band << " Hz";
    }
}

TEST(Resampler, TheCardsHeldSamplesGiveTheImagesOfAZeroOrderHoldAndNothingFoldsBack)
{
    // A 1000 Hz tone at the card's 8000 Hz (TC 131). The hold weighs each image at f by
    // sinc(f / 8000) against the tone's sinc(1000 / 8000).
    const double rate = 8000, hz = 1000;
    const std::vector<double> bins = second_second(through(to(44100, DacMode::card), {{sine(hz, rate, 3), rate}}), 44100);
    const auto sinc = [](double x) { return std::sin(M_PI * x) / (M_PI * x); };
    std::vector<bool> expected(bins.size(), false);
    for (double centre = 0; centre < 22050; centre += rate)
        for (const double f : {centre - hz, centre + hz}) {
            if (f <= 0 || f >= 20000) // the conversion's passband ends at 0.91 of the Nyquist frequency
                continue;
            expected[static_cast<std::size_t>(f)] = true;
            SCOPED_TRACE(testing::Message() << "the image at " << f << " Hz");
            EXPECT_NEAR(decibels(bins[static_cast<std::size_t>(f)] / bins[1000]), decibels(std::abs(sinc(f / rate) / sinc(hz / rate))),
                        0.5);
        }
    EXPECT_NEAR(bins[1000], amplitude * sinc(hz / rate), 0.01);
    for (std::size_t k = 0; k < 20000; ++k)
        if (!expected[k]) {
            ASSERT_LE(decibels(bins[k] / bins[1000]), -100) << k << " Hz";
        }
}

// A recording from a device that captures at another rate: a tone above the recording's Nyquist
// frequency is gone (SDL's own converter left it at full strength, folded into the band).
TEST(CaptureConversion, AToneAboveTheRecordingsBandLeavesNoAlias)
{
    struct Case {
        int device_rate, rate;
        double above; // a tone above the recording's band, and where it would fold to
    };
    for (const Case c : {Case{48000, 8000, 7013}, Case{44100, 11025, 9013}, Case{48000, 4000, 3011}}) {
        SCOPED_TRACE(testing::Message() << c.device_rate << " Hz to " << c.rate << " Hz");
        const double folded = c.rate - c.above;
        const auto level_of = [&](double hz) {
            std::vector<std::uint8_t> captured(static_cast<std::size_t>(c.device_rate) * 3);
            for (std::size_t i = 0; i < captured.size(); ++i)
                captured[i] = static_cast<std::uint8_t>(std::lround(128 + 100 * std::sin(2 * M_PI * hz * static_cast<double>(i) / c.device_rate)));
            CaptureConversion conversion;
            EXPECT_TRUE(capture_conversion_open(conversion, c.device_rate, c.rate));
            std::vector<double> recorded;
            for (std::size_t at = 0; at < captured.size(); at += 512) {
                capture_convert(conversion, captured.data() + at, std::min<std::size_t>(512, captured.size() - at));
                for (const std::uint8_t b : conversion.narrow)
                    recorded.push_back((b - 128) / 128.0);
            }
            EXPECT_GE(recorded.size(), 2u * static_cast<std::size_t>(c.rate));
            const std::vector<double> second(recorded.begin() + c.rate, recorded.begin() + 2 * c.rate);
            return amplitudes(second)[static_cast<std::size_t>(folded)];
        };
        EXPECT_NEAR(decibels(level_of(folded) / (100 / 128.0)), 0, 0.2) << "a tone in the band is kept";
        EXPECT_LE(decibels(level_of(c.above) / level_of(folded)), -60) << "the tone above folds to " << folded << " Hz";
    }
}

} // namespace
