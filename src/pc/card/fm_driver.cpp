// The FM music driver: the sequencer and chip of fm_render run in the output callback, ticking at
// the rate the timer divisor gives, and keep the program's status byte.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "pc/card/audio_output.h"
#include "pc/card/card_interface.h"
#include "sound/cmf_file.h"
#include "pc/card/driver.h"
#include "pc/card/fm_render.h"

namespace {

using namespace pc::card;

constexpr std::uint16_t driver_version = 0x0100;
constexpr double timer_clock_hz = 1193180.0;

struct FmDriver {
    // Held while the render state, the image range or the pause flag is touched; status is atomic
    // because the program's byte is also read without this lock.
    std::mutex lock; // between driver calls and the output callback
    FmRender render;
    bool open = false;
    int source = 0;
    bool paused = false;
    // True while no piece owes its end to the program, so that each piece's closing 0 is stored
    // once, by the callback or by stop_music.
    bool reported_end = true;
    // 1193180 / 65536 is about 18.2 ticks a second, the timer's rate with divisor 0.
    double ticks_per_second = timer_clock_hz / 65536.0; // the clock
    std::uint16_t tempo_ticks_per_quarter = 0;           // the tempo base of the next piece
    std::int32_t transpose = 0; // kept across pieces, like the program's own offset
    std::atomic<std::atomic<std::uint8_t>*> status{nullptr};
    std::vector<std::int16_t> scratch;
    const std::uint8_t* image = nullptr;
    std::size_t image_size = 0;
};

FmDriver& driver()
{
    static FmDriver* d = new FmDriver; // never destroyed: the audio thread may outlive main
    return *d;
}

void set_status(FmDriver& d, std::uint8_t value)
{
    if (auto* status = d.status.load())
        status->store(value);
    pc::audio::notify_status_change();
}

// A marker shows in the status byte while the music plays; 0 would read as "ended", so it is not
// shown.
void show_marker(FmDriver& d, int value)
{
    // A failed exchange reloads the byte into `now`, so an end stored meanwhile as 0 stops the
    // loop instead of being overwritten by the marker.
    auto* status = d.status.load();
    if (!status || value <= 0)
        return;
    std::uint8_t now = status->load();
    while (now != 0 && !status->compare_exchange_weak(now, static_cast<std::uint8_t>(value))) {
    }
    pc::audio::notify_status_change();
}

// Adds stereo frames to the 32-bit mix. While paused it returns before rendering, so the sequencer
// stands still and the piece later goes on from the same tick.
void mix_music(void* context, std::int32_t* mix, int frames)
{
    FmDriver& d = *static_cast<FmDriver*>(context);
    std::lock_guard guard(d.lock);
    if (!d.render.chip || d.paused)
        return;
    if (d.scratch.size() < static_cast<std::size_t>(2 * frames))
        d.scratch.resize(static_cast<std::size_t>(2 * frames));
    // Taken before rendering, since fm_render clears `playing` in the block where the music ends.
    const bool was_playing = d.render.playing;
    fm_render(d.render, d.scratch.data(), frames);
    for (int i = 0; i < 2 * frames; ++i)
        mix[i] += d.scratch[static_cast<std::size_t>(i)];
    // Shown before the end is reported: when both fall in one block, the 0 is stored last and
    // stays. Setting -1 marks the marker as taken.
    if (d.render.seq.marker >= 0) {
        show_marker(d, d.render.seq.marker);
        d.render.seq.marker = -1;
    }
    if (was_playing && !d.render.playing && !d.reported_end) {
        d.reported_end = true;
        set_status(d, 0);
    }
}

// The part of the file image from `address` on, or nothing when it lies outside.
bool in_image(const FmDriver& d, const void* address, std::size_t length)
{
    // The length is compared with the bytes left, so no sum can run past the image. An address
    // right at the image's end fails even for length 0.
    const auto* p = static_cast<const std::uint8_t*>(address);
    return d.image && p >= d.image && p < d.image + d.image_size &&
           length <= static_cast<std::size_t>(d.image + d.image_size - p);
}

// The caller holds the lock. Clearing the pause here lets the next piece start sounding.
void stop_music(FmDriver& d)
{
    if (d.render.chip && d.render.playing) {
        seq_all_off(d.render.seq);
        d.render.playing = false;
    }
    d.paused = false;
    if (!d.reported_end) {
        d.reported_end = true;
        set_status(d, 0);
    }
}

// The lock is let go around remove_source because mix_music takes it too. The chip is freed only
// after the source is removed.
void shut(FmDriver& d)
{
    {
        std::lock_guard guard(d.lock);
        stop_music(d);
    }
    if (d.source != 0) {
        pc::audio::remove_source(d.source);
        d.source = 0;
    }
    std::lock_guard guard(d.lock);
    fm_close(d.render);
    d.open = false;
}

// Takes the lock itself, so it must be called without it. The chip is made before the source is
// added, so the first callback already finds it.
bool ensure_open(FmDriver& d)
{
    if (d.open)
        return true;
    if (!pc::audio::open_output())
        return false;
    {
        std::lock_guard guard(d.lock);
        if (!fm_open(d.render, static_cast<std::uint32_t>(pc::audio::output_rate())))
            return false;
        d.render.seq.transpose = d.transpose;
    }
    d.source = pc::audio::add_source(mix_music, &d);
    d.open = d.source != 0;
    return d.open;
}

} // namespace

// The image is not copied here: it has to stay valid while functions 2 and 6 may read from it.
void fm_music_image(const void* image, std::size_t size)
{
    FmDriver& d = driver();
    std::lock_guard guard(d.lock);
    d.image = static_cast<const std::uint8_t*>(image);
    d.image_size = image ? size : 0;
}

// bx holds the function number, read as signed: 0xFFFF is -1. Carry reports failure, and an
// unknown number does nothing and leaves it clear.
void fmdrv(DriverRegs& regs)
{
    FmDriver& d = driver();
    regs.carry = false;
    switch (static_cast<std::int16_t>(regs.bx)) {
    case 0: regs.ax = driver_version; break;
    case -3: break; // the port: the chip is always at the card's
    case -1: regs.carry = !ensure_open(d); break;
    case -2: shut(d); break;
    case 1: {
        // The former address goes back to the caller, who can restore it later.
        auto* previous = d.status.exchange(static_cast<std::atomic<std::uint8_t>*>(regs.address));
        regs.address = previous;
        break;
    }
    // Clears the instruments and the tempo base, so functions 2 and 12 have to follow a reset, not
    // precede it.
    case 8: {
        std::lock_guard guard(d.lock);
        stop_music(d);
        if (d.render.chip)
            seq_reset_chip(d.render.seq);
        d.render.seq.instruments.clear();
        d.tempo_ticks_per_quarter = 0;
        break;
    }
    case 4: {
        std::lock_guard guard(d.lock);
        // Divisor 0 counts as 65536; 11932 gives just under 100 ticks a second. The driver's copy
        // starts the next piece, the sequencer's spaces the ticks of the one playing.
        d.ticks_per_second = timer_clock_hz / (regs.ax == 0 ? 65536.0 : regs.ax);
        d.render.seq.ticks_per_second = d.ticks_per_second;
        break;
    }
    case 12: {
        std::lock_guard guard(d.lock);
        d.tempo_ticks_per_quarter = regs.ax;
        break;
    }
    case 2: {
        std::lock_guard guard(d.lock);
        const std::size_t bytes = std::size_t{regs.cx} * sound::cmf_instrument_size;
        // Checked before the table is replaced, so a refused call leaves the old instruments in
        // place.
        if (!in_image(d, regs.address, bytes)) {
            regs.carry = true;
            break;
        }
        const auto* p = static_cast<const std::uint8_t*>(regs.address);
        d.render.seq.instruments.assign(regs.cx, Instrument{});
        for (std::size_t i = 0; i < regs.cx; ++i)
            std::copy(p + i * sound::cmf_instrument_size, p + (i + 1) * sound::cmf_instrument_size,
                      d.render.seq.instruments[i].begin());
        break;
    }
    case 6: {
        // Comes before the lock is taken, since ensure_open locks the same non-recursive mutex.
        if (!ensure_open(d)) {
            regs.carry = true;
            break;
        }
        std::lock_guard guard(d.lock);
        if (!in_image(d, regs.address, 1)) {
            regs.carry = true;
            break;
        }
        const auto* p = static_cast<const std::uint8_t*>(regs.address);
        stop_music(d);
        // No length is passed in, so everything from the address to the image's end is copied; the
        // piece then plays on without the image.
        fm_play(d.render, std::vector<std::uint8_t>(p, d.image + d.image_size), d.ticks_per_second,
                d.tempo_ticks_per_quarter);
        // A piece that ends as it starts counts as reported at once and shows 0, never 0xFF.
        d.reported_end = !d.render.playing;
        set_status(d, d.render.playing ? 0xFF : 0);
        break;
    }
    case 7: {
        std::lock_guard guard(d.lock);
        stop_music(d);
        break;
    }
    case 5: {
        std::lock_guard guard(d.lock);
        d.transpose = static_cast<std::int16_t>(regs.ax);
        d.render.seq.transpose = d.transpose;
        break;
    }
    case 9: {
        // The status byte keeps its value during a pause, so the program still sees the music as
        // playing.
        std::lock_guard guard(d.lock);
        if (d.render.playing)
            d.paused = true;
        break;
    }
    case 10: {
        std::lock_guard guard(d.lock);
        d.paused = false;
        break;
    }
    default: break;
    }
}

// Reading takes the marker: with 5 in the byte, this call returns 5 and leaves 0xFF for the next.
// A 0 is returned unchanged, also when the callback stores it during the loop.
std::uint8_t music_status()
{
    auto* status = driver().status.load();
    if (!status)
        return 0;
    std::uint8_t value = status->load();
    while (value != 0 && !status->compare_exchange_weak(value, 0xFF)) {
    }
    return value;
}

std::uint16_t music_version()
{
    return driver_version;
}
