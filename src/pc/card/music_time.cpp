#include "pc/card/music_time.h"

#include <utility>

#include "pc/card/cmf_sequencer.h"

namespace pc::card {

namespace {
constexpr std::int32_t timer_clock_hz = 1193180;
} // namespace

double fm_tick_rate(std::uint16_t ticks_per_second)
{
    if (ticks_per_second == 0) // a file no player takes
        return 0;
    const auto divisor = static_cast<std::uint16_t>(timer_clock_hz / static_cast<std::int16_t>(ticks_per_second));
    return timer_clock_hz / (divisor == 0 ? 65536.0 : divisor);
}

double music_seconds(std::vector<std::uint8_t> music, double ticks_per_second)
{
    Sequencer seq; // no chip: the register writes go nowhere
    seq_start(seq, std::move(music));
    double seconds = 0;
    while (seq_tick(seq)) {
        // seq_tick has played the events due and counted one tick; the ticks to the next event
        // pass without events and are counted at once, at the tick rate in force.
        seconds += (1.0 + seq_ticks_to_next(seq)) / ticks_per_second;
        seq.wait = 0;
    }
    return seconds;
}

} // namespace pc::card
