/*
 * Wraps call_fmdrv so that callers need no function numbers or carry flag. The results differ in
 * sense: music_driver_init returns 1 for success, while music_set_instruments and music_play
 * return 1 for a refusal. music_driver_end relies on the address that a successful
 * music_driver_init saved.
 */
#include "app/music_driver.h"

#include "pc/card/card_interface.h"
#include "pc/card/driver.h"

std::atomic<std::uint8_t> music_status_byte{0};

namespace {

enum : std::int16_t {
    FN_PORT = -3,
    FN_SHUT = -2,
    FN_CHECK = -1,
    FN_STATUS_ADDRESS = 1,
    FN_INSTRUMENTS = 2,
    FN_CLOCK = 4,
    FN_TRANSPOSE = 5,
    FN_PLAY = 6,
    FN_STOP = 7,
    FN_RESET = 8,
    FN_PAUSE = 9,
    FN_CONTINUE = 10,
    FN_TEMPO_BASE = 12,
};

// The status address the driver had before music_driver_init.
void* previous_status = nullptr;

} // namespace

std::int16_t music_driver_init()
{
    // The port goes in before the check, so card_port must be set already. A failed check returns
    // with the status address untouched.
    call_fmdrv(FN_PORT, static_cast<std::uint16_t>(card_port));
    if (call_fmdrv(FN_CHECK).carry)
        return 0;
    // The call that sets the new address returns the old one, kept for music_driver_end.
    previous_status = call_fmdrv(FN_STATUS_ADDRESS, 0, 0, &music_status_byte).address;
    return 1;
}

void music_driver_end()
{
    call_fmdrv(FN_SHUT);
    call_fmdrv(FN_STATUS_ADDRESS, 0, 0, previous_status);
}

void music_set_image(const std::uint8_t* image, std::size_t size)
{
    fm_music_image(image, size);
}

void music_reset()
{
    call_fmdrv(FN_RESET);
}

void music_set_clock(std::uint16_t divisor)
{
    call_fmdrv(FN_CLOCK, divisor);
}

void music_set_tempo_base(std::uint16_t ticks_per_quarter)
{
    call_fmdrv(FN_TEMPO_BASE, ticks_per_quarter);
}

std::int16_t music_set_instruments(const std::uint8_t* table, std::uint16_t count)
{
    return call_fmdrv(FN_INSTRUMENTS, 0, count, table).carry ? 1 : 0;
}

std::int16_t music_play(const std::uint8_t* block)
{
    return call_fmdrv(FN_PLAY, 0, 0, block).carry ? 1 : 0;
}

void music_stop()
{
    call_fmdrv(FN_STOP);
}

void music_transpose(std::int8_t offset)
{
    // Widened with its sign: -2 goes over as 0xFFFE.
    call_fmdrv(FN_TRANSPOSE, static_cast<std::uint16_t>(static_cast<std::int16_t>(offset)));
}

void music_pause()
{
    call_fmdrv(FN_PAUSE);
}

void music_continue()
{
    call_fmdrv(FN_CONTINUE);
}
