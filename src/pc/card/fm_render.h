// The FM chip and the sequencer together: stereo frames at one output rate. The chip runs at its
// own rate (its 14.318 MHz crystal / 288: 49,716 Hz) with the ticks placed at their exact
// positions there, and its output is converted band-limited to the output rate (the core's own
// straight-line conversion leaves aliases at -42 dB). Used by the FM music driver and by
// rendering to a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "pc/card/cmf_sequencer.h"
#include "pc/card/rate_converter.h"

struct _opl3_chip;

namespace pc::card {

constexpr double fm_chip_rate = 49716;

struct FmRender {
    Sequencer seq;
    std::unique_ptr<_opl3_chip> chip; // the emulated chip's state
    std::uint32_t rate = 44100;
    double samples_to_tick = 0.0; // chip frames until the next tick, at the sequencer's rate
    bool playing = false;
    RateConverter converter;            // the chip's frames to the output rate
    std::vector<std::int16_t> chip_out; // scratch: the chip's frames
    std::vector<float> ready;           // output frames made and not yet given out
    std::size_t ready_used = 0;         // samples of `ready` given out
    std::uint64_t chip_frames = 0;      // made by the chip since it was opened
    std::uint64_t given = 0;            // output frames given out since then
    std::uint64_t music_end = UINT64_MAX; // the chip frame where the music ended
    std::FILE* oplog = nullptr; // when set, every register write is logged
    FmRender();
    ~FmRender();
};

// Makes the chip for output at `rate` and quiets it; false when the chip's or the converter's
// library cannot be loaded.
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
