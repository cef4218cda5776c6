/*
 * Widens unsigned 8-bit capture samples to 16 bits, runs them through a rate converter that lives
 * on between calls, and narrows the result again in buffers reused from call to call.
 */
#include "pc/card/capture_conversion.h"

#include <algorithm>
#include <cmath>

namespace pc::card {

bool capture_conversion_open(CaptureConversion& c, int device_rate, int rate)
{
    c.narrow.clear();
    return converter_open(c.converter, device_rate, rate, 1);
}

void capture_convert(CaptureConversion& c, const std::uint8_t* samples, std::size_t count)
{
    c.wide.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        c.wide[i] = static_cast<std::int16_t>((samples[i] - 128) * 256);
    c.converted.clear();
    converter_push(c.converter, c.wide.data(), count, c.converted);
    c.narrow.resize(c.converted.size());
    for (std::size_t i = 0; i < c.converted.size(); ++i)
        c.narrow[i] = static_cast<std::uint8_t>(std::clamp(std::lround(c.converted[i] * 128.0f) + 128, 0L, 255L));
}

} // namespace pc::card
