// Any bytes as a music file: checked as the player checks a header, then its music block played
// by the sequencer; and the bytes as a music block of their own, following its tempo events.
// Every register write must stay within the chip's registers, the tick rate must stay a rate,
// and the player must stop at the end of the data.
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "pc/card/cmf_sequencer.h"
#include "sound/cmf_file.h"

namespace {

void play(std::vector<std::uint8_t> music, std::vector<pc::card::Instrument> instruments, double ticks_per_second,
          std::uint16_t tempo_ticks_per_quarter)
{
    using namespace pc::card;
    Sequencer seq;
    seq.out = OplOut{nullptr, [](void*, std::uint8_t reg, std::uint8_t) {
                         // Registers of one OPL2: 0x01 to 0xF5.
                         if (reg == 0 || reg > 0xF5)
                             std::abort();
                     }};
    seq.instruments = std::move(instruments);
    seq_start(seq, std::move(music), ticks_per_second, tempo_ticks_per_quarter);
    // Long silences are valid; the events are what matter, so skip the waits between them.
    for (int step = 0; step < 100000; ++step) {
        seq_skip_wait(seq);
        if (!seq_tick(seq))
            break;
        if (!(seq.ticks_per_second > 0) || !std::isfinite(seq.seconds))
            std::abort();
    }
    seq_all_off(seq);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pc::card;
    using namespace sound;
    CmfHeader header;
    if (cmf_check(data, size, header).empty()) {
        std::vector<Instrument> instruments;
        if (header.instrument_offset != 0) {
            for (std::size_t i = 0; i < header.instrument_count; ++i) {
                Instrument patch;
                for (std::size_t b = 0; b < patch.size(); ++b)
                    patch[b] = data[header.instrument_offset + i * cmf_instrument_size + b];
                instruments.push_back(patch);
            }
        }
        play(std::vector<std::uint8_t>(data + header.music_offset, data + size), instruments, header.ticks_per_second,
             cmf_tempo_base(header));
    }
    play(std::vector<std::uint8_t>(data, data + size), {}, 96, 384);
    return 0;
}
