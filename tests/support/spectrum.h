// The spectrum of a stretch of sound whose tones all fall on whole bins (it holds a whole number
// of each one's periods): a plain discrete Fourier transform, by a mixed-radix FFT, with no
// window and so no leakage between bins. Lengths such as 44100 or 48000 (one second) factor into
// small primes and take milliseconds.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace test {

inline void fft(std::vector<std::complex<double>>& a)
{
    const std::size_t n = a.size();
    if (n <= 1)
        return;
    std::size_t p = 2;
    while (n % p != 0)
        ++p;
    const std::size_t m = n / p;
    std::vector<std::vector<std::complex<double>>> parts(p, std::vector<std::complex<double>>(m));
    for (std::size_t j = 0; j < m; ++j)
        for (std::size_t r = 0; r < p; ++r)
            parts[r][j] = a[j * p + r];
    for (auto& part : parts)
        fft(part);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t r = 0; r < p; ++r)
            sum += parts[r][k % m] * std::polar(1.0, -2 * M_PI * static_cast<double>(r * k) / static_cast<double>(n));
        a[k] = sum;
    }
}

// The amplitude of each bin from 0 to half the length: a sine of amplitude A gives A in its bin.
inline std::vector<double> amplitudes(const std::vector<double>& samples)
{
    std::vector<std::complex<double>> a(samples.begin(), samples.end());
    fft(a);
    std::vector<double> out(a.size() / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = std::abs(a[k]) * 2 / static_cast<double>(a.size());
    return out;
}

inline double decibels(double ratio) { return 20 * std::log10(ratio); }

// The amplitude of one frequency in samples at `rate`, through a Kaiser window (beta 20, its
// side lobes below -150 dB), for a tone that does not fall on a whole bin.
inline double amplitude_at(const std::vector<double>& samples, double rate, double hz)
{
    const double n = static_cast<double>(samples.size());
    std::complex<double> sum = 0;
    double weight = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double x = 2 * static_cast<double>(i) / (n - 1) - 1;
        const double w = std::cyl_bessel_i(0.0, 20 * std::sqrt(1 - x * x)) / std::cyl_bessel_i(0.0, 20.0);
        sum += samples[i] * w * std::polar(1.0, -2 * M_PI * hz * static_cast<double>(i) / rate);
        weight += w;
    }
    return 2 * std::abs(sum) / weight;
}

} // namespace test
