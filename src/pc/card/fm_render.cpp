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
    if (!opl || !converter_open(fm.converter, fm_chip_rate, rate, 2))
        return false;
    fm.rate = rate;
    fm.chip = std::make_unique<opl3_chip>(); // all zero, as the core expects before its reset
    opl->OPL3_Reset(fm.chip.get(), static_cast<std::uint32_t>(fm_chip_rate)); // no conversion of its own
    fm.ready.clear();
    fm.ready_used = 0;
    fm.chip_frames = 0;
    fm.given = 0;
    fm.music_end = 0; // no music yet
    fm.seq.out = OplOut{&fm, chip_write};
    if (fm.oplog)
        std::fputs("init\n", fm.oplog);
    seq_reset_chip(fm.seq);
    return true;
}

void fm_close(FmRender& fm)
{
    fm.chip.reset();
    fm.converter = RateConverter{};
    fm.playing = false;
}

void fm_play(FmRender& fm, std::vector<std::uint8_t> music, double ticks_per_second,
             std::uint16_t tempo_ticks_per_quarter)
{
    fm.samples_to_tick = 0.0;
    fm.music_end = UINT64_MAX;
    seq_start(fm.seq, std::move(music), ticks_per_second, tempo_ticks_per_quarter);
    fm.playing = !fm.seq.ended;
    if (!fm.playing)
        fm.music_end = fm.chip_frames;
}

namespace {

// Runs the chip for up to `frames` of its frames, ticking the sequencer where its ticks fall.
void run_chip(FmRender& fm, int frames)
{
    fm.chip_out.resize(2 * static_cast<std::size_t>(frames));
    int done = 0;
    while (done < frames) {
        // Every tick due by now; more than one a frame only when ticks come faster than frames.
        while (fm.playing && fm.samples_to_tick <= 0.0) {
            const std::uint32_t before = seq_ticks_to_next(fm.seq);
            fm.playing = seq_tick(fm.seq);
            if (fm.playing) {
                // The tick lasts as the sequencer's rate says after its events.
                fm.samples_to_tick += fm_chip_rate / fm.seq.ticks_per_second;
                // The log notes the rate of the next step after each step that played events.
                if (fm.oplog && before == 0)
                    std::fprintf(fm.oplog, "r%.2f\n", fm.seq.ticks_per_second / (seq_ticks_to_next(fm.seq) + 1));
            } else {
                fm.music_end = fm.chip_frames + static_cast<std::uint64_t>(done);
            }
        }
        int n = frames - done;
        if (fm.playing)
            n = std::clamp(static_cast<int>(std::ceil(fm.samples_to_tick)), 1, n);
        opl_library()->OPL3_GenerateStream(fm.chip.get(), fm.chip_out.data() + 2 * done, static_cast<std::uint32_t>(n));
        if (fm.playing)
            fm.samples_to_tick -= n;
        done += n;
    }
    fm.chip_frames += static_cast<std::uint64_t>(frames);
    converter_push(fm.converter, fm.chip_out.data(), static_cast<std::size_t>(frames), fm.ready);
}

} // namespace

int fm_render(FmRender& fm, std::int16_t* out, int frames)
{
    const std::uint64_t first = fm.given;
    for (int done = 0; done < frames;) {
        if (fm.ready_used == fm.ready.size()) {
            fm.ready.clear();
            fm.ready_used = 0;
            run_chip(fm, 512);
            continue;
        }
        const int n = std::min(frames - done, static_cast<int>((fm.ready.size() - fm.ready_used) / 2));
        for (int i = 0; i < 2 * n; ++i)
            out[2 * done + i] = static_cast<std::int16_t>(
                std::clamp(std::lround(fm.ready[fm.ready_used + static_cast<std::size_t>(i)] * 32768.0f), -32768L, 32767L));
        fm.ready_used += 2 * static_cast<std::size_t>(n);
        done += n;
    }
    fm.given += static_cast<std::uint64_t>(frames);
    // The frames that belong to the music: those before the output frame where it ended.
    if (fm.music_end == UINT64_MAX)
        return frames;
    const auto end = static_cast<std::uint64_t>(std::llround(static_cast<double>(fm.music_end) * fm.rate / fm_chip_rate));
    return static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(end) - static_cast<std::int64_t>(first), 0, frames));
}

} // namespace pc::card
