// The card-interface library over the host's audio: the card answers at the port that BLASTER
// names when the output device can be opened, and its interrupt line is good when the device's
// callback really runs.
#include "pc/card/card_interface.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/card/audio_output.h"

std::int16_t card_port = 0x220;
std::int16_t card_irq = 0;

namespace pc::card {

Blaster blaster_setting()
{
    Blaster b;
    const char* value = std::getenv("BLASTER");
    if (!value)
        return b;
    // Words such as A220 I7 D1 T3; only the port and the interrupt matter here.
    std::string_view text(value);
    while (!text.empty()) {
        const std::size_t space = text.find_first_of(" \t");
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        if (word.size() < 2)
            continue;
        const std::string digits(word.substr(1));
        char* end = nullptr;
        if (word[0] == 'A' || word[0] == 'a') {
            const unsigned long port = std::strtoul(digits.c_str(), &end, 16);
            if (*end == '\0' && port <= 0xFFFF)
                b.port = static_cast<std::uint16_t>(port);
        } else if (word[0] == 'I' || word[0] == 'i') {
            const unsigned long irq = std::strtoul(digits.c_str(), &end, 10);
            if (*end == '\0' && irq <= 15)
                b.irq = static_cast<std::int16_t>(irq);
        }
    }
    return b;
}

} // namespace pc::card

std::uint16_t card_probe()
{
    if (static_cast<std::uint16_t>(card_port) != pc::card::blaster_setting().port)
        return 0;
    if (!pc::audio::open_output())
        return 0;
    return CARD_FM_MUSIC | CARD_VOICE;
}

std::uint16_t card_scan()
{
    for (const std::uint16_t port : {0x220, 0x230, 0x240, 0x250, 0x260, 0x210}) {
        card_port = static_cast<std::int16_t>(port);
        if (const std::uint16_t flags = card_probe())
            return flags;
    }
    return 0;
}

std::int16_t card_irq_test()
{
    card_irq = 0;
    const std::int16_t irq = pc::card::blaster_setting().irq;
    const bool testable = irq == 2 || irq == 3 || irq == 5 || irq == 7;
    if (testable && card_probe() != 0 && pc::audio::output_calls_back(1000))
        card_irq = irq;
    return card_irq;
}
