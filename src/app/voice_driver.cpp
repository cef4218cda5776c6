/*
 * Wraps the card's voice driver: the functions make their calls through call_ctvdsk with a
 * function number, and those with an answer take it from ax. voice_driver_init comes first, since
 * it tells the driver the port, the interrupt and where to keep voice_status.
 */
#include "app/voice_driver.h"

#include "pc/card/card_interface.h"
#include "pc/card/driver.h"

std::atomic<std::int16_t> voice_status{0};

namespace {

enum : std::uint16_t {
    FN_SET_PORT = 1,
    FN_SET_IRQ = 2,
    FN_INIT = 3,
    FN_SPEAKER = 4,
    FN_STATUS_ADDRESS = 5,
    FN_PLAY = 6,
    FN_RECORD = 7,
    FN_STOP = 8,
    FN_END = 9,
    FN_PAUSE = 10,
    FN_CONTINUE = 11,
    FN_ERROR = 14,
};

} // namespace

std::int16_t voice_driver_init(std::int16_t size)
{
    // Port and interrupt are set before FN_INIT, so that the driver starts with the card's values.
    call_ctvdsk(FN_SET_PORT, static_cast<std::uint16_t>(card_port));
    call_ctvdsk(FN_SET_IRQ, static_cast<std::uint16_t>(card_irq));
    // Kept while the status address is handed over, so that the caller gets the answer to FN_INIT;
    // callers take anything but 0 as a failure.
    const auto answer = static_cast<std::int16_t>(call_ctvdsk(FN_INIT, static_cast<std::uint16_t>(size)).ax);
    call_ctvdsk(FN_STATUS_ADDRESS, 0, 0, &voice_status);
    return answer;
}

void voice_speaker(std::int16_t on)
{
    call_ctvdsk(FN_SPEAKER, static_cast<std::uint16_t>(on));
}

std::int16_t voice_play_file(std::int16_t handle)
{
    return static_cast<std::int16_t>(call_ctvdsk(FN_PLAY, static_cast<std::uint16_t>(handle)).ax);
}

std::int16_t voice_record_file(std::int16_t handle, std::uint16_t rate)
{
    return static_cast<std::int16_t>(call_ctvdsk(FN_RECORD, static_cast<std::uint16_t>(handle), rate).ax);
}

void voice_stop()
{
    call_ctvdsk(FN_STOP);
}

void voice_pause()
{
    call_ctvdsk(FN_PAUSE);
}

void voice_continue()
{
    call_ctvdsk(FN_CONTINUE);
}

void voice_driver_end()
{
    call_ctvdsk(FN_END);
}

std::int16_t voice_error()
{
    return static_cast<std::int16_t>(call_ctvdsk(FN_ERROR).ax);
}
