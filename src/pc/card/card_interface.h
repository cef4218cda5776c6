// The card-interface library: finding the card, its port and interrupt line.
#pragma once

#include <cstdint>

// Card flags, as card_scan and card_probe return them.
enum : std::uint16_t { CARD_FM_MUSIC = 2, CARD_VOICE = 4 };

extern std::int16_t card_port; // base I/O port; 0x220 at start
extern std::int16_t card_irq;  // interrupt line found by card_irq_test; 0 at start

// Tries the ports 0x220, 0x230, 0x240, 0x250, 0x260 and 0x210 with card_probe; leaves the last
// one tried in card_port and returns its flags (0: no card).
std::uint16_t card_scan();
// The flags of a card at card_port: the virtual card answers at the port BLASTER names when the
// audio output device can be opened.
std::uint16_t card_probe();
// The interrupt line BLASTER names (2, 3, 5 or 7) when the output device really calls back,
// else 0; also stored in card_irq.
std::int16_t card_irq_test();
// The FM music driver's version: major number in the high byte, minor in the low byte.
std::uint16_t music_version();
// The music status byte; a non-zero value is replaced by 0xFF as it is read.
std::uint8_t music_status();

namespace pc::card {

// The BLASTER environment variable's port and interrupt (A220 I7 when it is unset).
struct Blaster {
    std::uint16_t port = 0x220;
    std::int16_t irq = 7;
};
Blaster blaster_setting();

} // namespace pc::card
