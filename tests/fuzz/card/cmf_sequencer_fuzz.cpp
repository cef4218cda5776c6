// Any bytes as a music file: checked as the player checks a header, then its music block played
// by the sequencer; and the bytes as a music block of their own. Every register write must stay
// within the chip's registers and the player must stop at the end of the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "pc/card/cmf_sequencer.h"
#include "sound/cmf_file.h"

namespace {

void play(std::vector<std::uint8_t> music, std::vector<pc::card::Instrument> instruments)
{
    using namespace pc::card;
    Sequencer seq;
    seq.out = OplOut{nullptr, [](void*, std::uint8_t reg, std::uint8_t) {
                         // Registers of one OPL2: 0x01 to 0xF5.
                         if (reg == 0 || reg > 0xF5)
                             std::abort();
                     }};
    seq.instruments = std::move(instruments);
    seq_start(seq, std::move(music));
    // Long silences are valid; the events are what matter, so skip the waits between them.
    for (int step = 0; step < 100000; ++step) {
        seq.wait = 0;
        if (!seq_tick(seq))
            break;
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
        play(std::vector<std::uint8_t>(data + header.music_offset, data + size), instruments);
    }
    play(std::vector<std::uint8_t>(data, data + size), {});
    return 0;
}
