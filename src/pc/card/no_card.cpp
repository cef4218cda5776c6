// A PC without a sound card: every probe fails and the drivers refuse to start.
#include "pc/card/card_interface.h"
#include "pc/card/driver.h"
#include "pc/card/audio_output.h"

std::int16_t card_port = 0x220;
std::int16_t card_irq = 0;

std::uint16_t card_scan() { return 0; }
std::uint16_t card_probe() { return 0; }
std::int16_t card_irq_test() { return card_irq = 0; }
std::uint16_t music_version() { return 0; }
std::uint8_t music_status() { return 0; }

void ctvdsk(DriverRegs& regs) { regs.ax = 1; }
void fmdrv(DriverRegs& regs) { regs.carry = true; }

namespace pc::audio {
bool output_ready() { return false; }
}
