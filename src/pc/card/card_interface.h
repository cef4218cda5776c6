// The card-interface library: finding the card, its port and interrupt line.
#pragma once

#include <cstdint>

// Card flags, as card_scan and card_probe return them.
enum : std::uint16_t { CARD_FM_MUSIC = 2, CARD_VOICE = 4 };

extern std::int16_t card_port; // base I/O port; 0x220 at start
extern std::int16_t card_irq;  // interrupt line found by card_irq_test; 0 at start

std::uint16_t card_scan();
std::uint16_t card_probe();
std::int16_t card_irq_test();
std::uint16_t music_version();
std::uint8_t music_status();
