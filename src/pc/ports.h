// I/O ports of the PC that the program still programs directly: the interval timer's channel 2
// (42h, 43h) and the speaker gate (61h).
#pragma once

#include <cstdint>

void port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t port_in(std::uint16_t port);
