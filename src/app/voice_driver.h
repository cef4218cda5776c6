// The voice driver's operations, each one call into the driver with its function number.
#pragma once

#include <atomic>
#include <cstdint>

// The voice status word: written by the voice driver while a voice plays or records (also while
// it is paused), 0 when none does. Read afresh on every test.
extern std::atomic<std::int16_t> voice_status;

std::int16_t voice_driver_init(std::int16_t size);
void voice_speaker(std::int16_t on);
std::int16_t voice_play_file(std::int16_t handle);
std::int16_t voice_record_file(std::int16_t handle, std::uint16_t rate);
void voice_stop();
void voice_pause();
void voice_continue();
void voice_driver_end();
std::int16_t voice_error();
