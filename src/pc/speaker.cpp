// Timer channel 2 and the speaker gate. The program writes the ports as it would on a PC; the
// audio output turns the resulting state into a square wave, and without an audio device the
// terminal's bell stands in when the speaker switches on.
#include "pc/speaker.h"

#include <atomic>

#include "pc/card/audio_output.h"
#include "pc/console/console.h"
#include "pc/ports.h"

namespace {

constexpr double timer_clock_hz = 1193182.0;

std::uint8_t port61 = 0;
std::uint16_t channel2_divisor = 0; // 0 counts as 65536, as on the chip
bool expect_high_byte = false;

std::atomic<bool> sounding{false};
std::atomic<double> sounding_hz{0.0};

void update_tone()
{
    const bool was = sounding.load();
    const double divisor = channel2_divisor == 0 ? 65536.0 : channel2_divisor;
    sounding_hz.store(timer_clock_hz / divisor);
    const bool now = (port61 & 3) == 3;
    sounding.store(now);
    pc::audio::set_speaker_tone(now, sounding_hz.load());
    if (now && !was && !pc::audio::output_ready())
        pc::console::bell();
}

} // namespace

void port_out(std::uint16_t port, std::uint8_t value)
{
    switch (port) {
    case 0x43:
        // Only channel 2 with low-then-high access is used; a new control word restarts the
        // byte order.
        if ((value & 0xC0) == 0x80)
            expect_high_byte = false;
        break;
    case 0x42:
        if (expect_high_byte)
            channel2_divisor = static_cast<std::uint16_t>((channel2_divisor & 0x00FF) | (value << 8));
        else
            channel2_divisor = static_cast<std::uint16_t>((channel2_divisor & 0xFF00) | value);
        expect_high_byte = !expect_high_byte;
        update_tone();
        break;
    case 0x61:
        port61 = value;
        update_tone();
        break;
    default:
        break;
    }
}

std::uint8_t port_in(std::uint16_t port)
{
    return port == 0x61 ? port61 : 0xFF;
}

namespace pc::speaker {

Tone current()
{
    return Tone{sounding.load(), sounding_hz.load()};
}

} // namespace pc::speaker
