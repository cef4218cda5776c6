// A recording's samples from the rate the sound device captures at to the recording's own. SDL
// is never left to change the rate itself: its converter does not filter when it lowers a rate,
// and a 19.9 kHz tone captured at 48000 Hz came out of it at 3.9 kHz as loud as it went in. Where
// the device runs at another rate, the samples are converted band-limited (rate_converter.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/card/rate_converter.h"

namespace pc::card {

struct CaptureConversion {
    RateConverter converter;
    std::vector<std::int16_t> wide;
    std::vector<float> converted;
    std::vector<std::uint8_t> narrow; // the converted samples, as the recording keeps them
};

// Sets the conversion up; false when libsoxr cannot be loaded.
bool capture_conversion_open(CaptureConversion& c, int device_rate, int rate);
// Converts 8-bit unsigned mono samples at the device's rate into `narrow` at the recording's.
void capture_convert(CaptureConversion& c, const std::uint8_t* samples, std::size_t count);

} // namespace pc::card
