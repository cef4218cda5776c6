/*
 * Computes the timer's real rate from its truncated divisor.
 */
#include "pc/card/music_time.h"

namespace pc::card {

namespace {
constexpr std::int32_t timer_clock_hz = 1193180;
} // namespace

double fm_tick_rate(std::uint16_t ticks_per_second)
{
    if (ticks_per_second == 0) // a file no player takes
        return 0;
    // For 18, the quotient 66287 keeps 751, giving about 1589 ticks a second.
    const auto divisor = static_cast<std::uint16_t>(timer_clock_hz / static_cast<std::int16_t>(ticks_per_second));
    return timer_clock_hz / (divisor == 0 ? 65536.0 : divisor);
}

} // namespace pc::card
