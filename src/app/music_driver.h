// The FM music driver's operations, each one call into the driver with its function number.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The music status byte: written by the music driver, 0 when no music plays, non-zero while it
// plays or is paused. Read (and rewritten) through music_status() of the card interface.
extern std::atomic<std::uint8_t> music_status_byte;

// Starts the driver on the card's port with music_status_byte as its status byte: 1, or 0 when
// the driver cannot work (no sound device).
std::int16_t music_driver_init();
// Shuts the driver and gives it back the status byte it had before music_driver_init.
void music_driver_end();
// The loaded music file that the addresses of the next instrument and play calls point into;
// the driver never reads outside it. Null when none is loaded.
void music_set_image(const std::uint8_t* image, std::size_t size);
void music_reset();
void music_set_clock(std::uint16_t divisor);
// The ticks per quarter note by which the music's set-tempo events set its tick length; 0 (as
// after music_reset) keeps the clock's rate throughout.
void music_set_tempo_base(std::uint16_t ticks_per_quarter);
// Both answer 0, or non-zero when the driver refuses an address or count outside the image.
std::int16_t music_set_instruments(const std::uint8_t* table, std::uint16_t count);
std::int16_t music_play(const std::uint8_t* block);
void music_stop();
void music_transpose(std::int8_t offset);
void music_pause();
void music_continue();
