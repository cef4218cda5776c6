// The rate the FM driver's timer really ticks at for a music file; with it, seq_duration gives
// how long the music plays.
#pragma once

#include <cstdint>

namespace pc::card {

// The rate the FM driver ticks at for a music file's ticks per second: the player hands it the
// timer divisor 1193180 / ticks per second (a signed 16-bit count, its low 16 bits kept), and
// the timer ticks at 1193180 / divisor: a little faster than the file says (0.008 % at 96 ticks
// a second), and quite another rate below 19.
double fm_tick_rate(std::uint16_t ticks_per_second);

} // namespace pc::card
