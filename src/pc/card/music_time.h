// How long music plays on the FM driver: the ticks of its music block as the sequencer plays
// them, walked without a chip, at the rate the driver's timer ticks.
#pragma once

#include <cstdint>
#include <vector>

namespace pc::card {

// The rate the FM driver ticks at for a music file's ticks per second: the player hands it the
// timer divisor 1193180 / ticks per second (a signed 16-bit count, its low 16 bits kept), and
// the timer ticks at 1193180 / divisor: a little faster than the file says (0.008 % at 96 ticks
// a second), and quite another rate below 19.
double fm_tick_rate(std::uint16_t ticks_per_second);

// The seconds the music block plays for at `ticks_per_second`, to its end as the sequencer
// finds it (the end-of-track event, or the end of the data).
double music_seconds(std::vector<std::uint8_t> music, double ticks_per_second);

} // namespace pc::card
