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

std::uint16_t call(std::uint16_t function, std::uint16_t ax = 0, std::uint16_t dx = 0, void* address = nullptr)
{
    DriverRegs r;
    r.bx = function;
    r.ax = ax;
    r.dx = dx;
    r.address = address;
    ctvdsk(r);
    return r.ax;
}

} // namespace

std::int16_t voice_driver_init(std::int16_t size)
{
    call(FN_SET_PORT, static_cast<std::uint16_t>(card_port));
    call(FN_SET_IRQ, static_cast<std::uint16_t>(card_irq));
    const auto answer = static_cast<std::int16_t>(call(FN_INIT, static_cast<std::uint16_t>(size)));
    call(FN_STATUS_ADDRESS, 0, 0, &voice_status);
    return answer;
}

void voice_speaker(std::int16_t on)
{
    call(FN_SPEAKER, static_cast<std::uint16_t>(on));
}

std::int16_t voice_play_file(std::int16_t handle)
{
    return static_cast<std::int16_t>(call(FN_PLAY, static_cast<std::uint16_t>(handle)));
}

std::int16_t voice_record_file(std::int16_t handle, std::uint16_t rate)
{
    return static_cast<std::int16_t>(call(FN_RECORD, static_cast<std::uint16_t>(handle), rate));
}

void voice_stop()
{
    call(FN_STOP);
}

void voice_pause()
{
    call(FN_PAUSE);
}

void voice_continue()
{
    call(FN_CONTINUE);
}

void voice_driver_end()
{
    call(FN_END);
}

std::int16_t voice_error()
{
    return static_cast<std::int16_t>(call(FN_ERROR));
}
