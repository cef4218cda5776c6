// The FM chip and the sequencer together: stereo frames at one output rate, ticks placed at
// their exact sample positions. Used by the FM music driver and by rendering to a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "pc/card/cmf_sequencer.h"

struct _opl3_chip;

namespace pc::card {

struct FmRender {
    Sequencer seq;
    std::unique_ptr<_opl3_chip> chip; // the emulated chip's state
    std::uint32_t rate = 44100;
    double samples_to_tick = 0.0; // output frames until the next tick, at the sequencer's rate
    bool playing = false;
    std::FILE* oplog = nullptr; // when set, every register write is logged
    FmRender();
    ~FmRender();
};

// Makes the chip for `rate` and quiets it; false when the chip's library cannot be loaded.
bool fm_open(FmRender& fm, std::uint32_t rate);
// Gives the chip back.
void fm_close(FmRender& fm);
// Starts the music block at `ticks_per_second`, its set-tempo events followed as seq_start says.
void fm_play(FmRender& fm, std::vector<std::uint8_t> music, double ticks_per_second,
             std::uint16_t tempo_ticks_per_quarter);
// Renders `frames` stereo frames into out: the chip goes on sounding after the music ends.
// Returns the frames that belong to the music (fewer than asked once it has ended).
int fm_render(FmRender& fm, std::int16_t* out, int frames);

} // namespace pc::card
