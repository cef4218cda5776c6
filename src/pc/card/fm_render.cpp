#include "pc/card/fm_render.h"

#include "pc/card/opl_library.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pc::card {

namespace {

void chip_write(void* context, std::uint8_t reg, std::uint8_t value)
{
    auto& fm = *static_cast<FmRender*>(context);
    opl_library()->OPL3_WriteRegBuffered(fm.chip.get(), reg, value);
    if (fm.oplog)
        std::fprintf(fm.oplog, "%x <- %x\n", reg, value);
}

} // namespace

FmRender::FmRender() = default;
FmRender::~FmRender() = default;

bool fm_open(FmRender& fm, std::uint32_t rate)
{
    const OplLibrary* opl = opl_library();
    if (!opl)
        return false;
    fm.rate = rate;
    fm.chip = std::make_unique<opl3_chip>(); // all zero, as the core expects before its reset
    opl->OPL3_Reset(fm.chip.get(), rate);
    fm.seq.out = OplOut{&fm, chip_write};
    if (fm.oplog)
        std::fputs("init\n", fm.oplog);
    seq_reset_chip(fm.seq);
    return true;
}

void fm_close(FmRender& fm)
{
    fm.chip.reset();
    fm.playing = false;
}

void fm_play(FmRender& fm, std::vector<std::uint8_t> music, double ticks_per_second,
             std::uint16_t tempo_ticks_per_quarter)
{
    fm.samples_to_tick = 0.0;
    seq_start(fm.seq, std::move(music), ticks_per_second, tempo_ticks_per_quarter);
    fm.playing = !fm.seq.ended;
}

int fm_render(FmRender& fm, std::int16_t* out, int frames)
{
    int done = 0;
    int music_frames = 0;
    while (done < frames) {
        // Every tick due by now; more than one a frame only when ticks come faster than frames.
        while (fm.playing && fm.samples_to_tick <= 0.0) {
            const std::uint32_t before = seq_ticks_to_next(fm.seq);
            fm.playing = seq_tick(fm.seq);
            if (fm.playing) {
                // The tick lasts as the sequencer's rate says after its events.
                fm.samples_to_tick += fm.rate / fm.seq.ticks_per_second;
                // The log notes the rate of the next step after each step that played events.
                if (fm.oplog && before == 0)
                    std::fprintf(fm.oplog, "r%.2f\n", fm.seq.ticks_per_second / (seq_ticks_to_next(fm.seq) + 1));
            }
        }
        int n = frames - done;
        if (fm.playing)
            n = std::clamp(static_cast<int>(std::ceil(fm.samples_to_tick)), 1, n);
        opl_library()->OPL3_GenerateStream(fm.chip.get(), out + 2 * done, static_cast<std::uint32_t>(n));
        if (fm.playing) {
            fm.samples_to_tick -= n;
            music_frames = done + n;
        }
        done += n;
    }
    return music_frames;
}

} // namespace pc::card
