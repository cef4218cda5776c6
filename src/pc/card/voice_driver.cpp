// The voice disk driver. A voice process is a worker thread plus the audio thread: for playback
// the worker reads and decodes the file into a ring of output frames that the output callback
// drains; for recording the capture callback fills a ring of samples that the worker writes to
// the file. The worker writes 0 into the status word once it is done with the file, so the
// program may close its handle as soon as it reads 0.
#include "pc/card/voice_driver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pc/card/audio_output.h"
#include "pc/card/driver.h"
#include "pc/card/file_streams.h"
#include "pc/card/voice_render.h"
#include "sound/voc_writer.h"

namespace pc::card {

namespace {

using namespace std::chrono_literals;

constexpr std::int16_t running_status = -1;
constexpr auto worker_nap = 5ms;

struct Marker {
    std::uint64_t frame = 0; // output frame at which it is reached
    std::int16_t value = 0;
};

struct Driver {
    std::mutex calls; // one driver call at a time
    bool ready = false;
    std::uint16_t port = 0x220; // as the program tells them; the host's device needs neither
    std::uint16_t irq = 0;
    std::size_t ring_bytes = 16 * 4096;
    std::atomic<std::atomic<std::int16_t>*> status{nullptr};
    std::atomic<std::uint16_t> error{0};
    std::atomic<bool> speaker{true};
    std::atomic<bool> paused{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> busy{false}; // a voice process runs (its worker has not finished)
    DacMode dac = dac_from_environment();
    std::thread worker;

    // Playback: stereo output frames.
    int source = 0;
    std::unique_ptr<VoiceRender> render;
    std::vector<std::int16_t> frames;
    std::atomic<std::uint64_t> frames_written{0};
    std::atomic<std::uint64_t> frames_read{0};
    std::array<Marker, 64> markers{};
    std::atomic<std::uint32_t> markers_written{0};
    std::atomic<std::uint32_t> markers_read{0};

    // Recording: unsigned 8-bit samples.
    sound::VocWriter writer;
    std::uint32_t record_rate = 0;
    std::vector<std::uint8_t> samples;
    std::atomic<std::uint64_t> samples_written{0};
    std::atomic<std::uint64_t> samples_read{0};
};

Driver& driver()
{
    static Driver* d = new Driver; // never destroyed: an audio thread may outlive main
    return *d;
}

// The driver's error code for a write of the recording that failed.
std::uint16_t write_error_code(sound::WriteError error)
{
    switch (error) {
    case sound::WRITE_OK: return VOICE_NO_ERROR;
    case sound::WRITE_FAILED: return VOICE_WRITE;
    case sound::WRITE_SEEK_FAILED: return VOICE_SEEK;
    case sound::WRITE_DISK_FULL: return VOICE_DISK_FULL;
    }
    return VOICE_WRITE;
}

void set_status(Driver& d, std::int16_t value)
{
    if (auto* status = d.status.load())
        status->store(value);
    pc::audio::notify_status_change();
}

// The audio thread shows a marker in the status word, unless the voice has ended meanwhile. A
// marker 0 is not shown: the word must stay non-zero while the voice runs.
void show_marker(Driver& d, std::int16_t value)
{
    auto* status = d.status.load();
    if (!status || value == 0)
        return;
    std::int16_t now = status->load();
    while (now != 0 && !status->compare_exchange_weak(now, value)) {
    }
    pc::audio::notify_status_change();
}

void mix_voice(void* context, std::int32_t* mix, int count)
{
    Driver& d = *static_cast<Driver*>(context);
    if (d.stop.load() || d.paused.load())
        return;
    const std::uint64_t read = d.frames_read.load();
    const std::uint64_t available = d.frames_written.load(std::memory_order_acquire) - read;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(available, static_cast<std::uint64_t>(count)));
    const std::size_t capacity = d.frames.size() / 2;
    if (d.speaker.load()) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = static_cast<std::size_t>((read + i) % capacity) * 2;
            mix[2 * i] += d.frames[at];
            mix[2 * i + 1] += d.frames[at + 1];
        }
    }
    d.frames_read.store(read + n, std::memory_order_release);
    std::uint32_t m = d.markers_read.load();
    while (m != d.markers_written.load(std::memory_order_acquire) && d.markers[m % d.markers.size()].frame <= read + n) {
        show_marker(d, d.markers[m % d.markers.size()].value);
        d.markers_read.store(++m);
    }
}

// Waits for room in the frame ring; false when the voice is stopped meanwhile.
bool push_frames(Driver& d, const std::int16_t* data, std::size_t count)
{
    const std::size_t capacity = d.frames.size() / 2;
    while (count > 0) {
        if (d.stop.load())
            return false;
        const std::uint64_t written = d.frames_written.load();
        const std::size_t room = capacity - static_cast<std::size_t>(written - d.frames_read.load(std::memory_order_acquire));
        if (room == 0) {
            std::this_thread::sleep_for(worker_nap);
            continue;
        }
        const std::size_t n = std::min(room, count);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = static_cast<std::size_t>((written + i) % capacity) * 2;
            d.frames[at] = data[2 * i];
            d.frames[at + 1] = data[2 * i + 1];
        }
        d.frames_written.store(written + n, std::memory_order_release);
        data += 2 * n;
        count -= n;
    }
    return true;
}

bool push_marker(Driver& d, std::int32_t value)
{
    while (d.markers_written.load() - d.markers_read.load() == d.markers.size()) {
        if (d.stop.load())
            return false;
        std::this_thread::sleep_for(worker_nap);
    }
    const std::uint32_t m = d.markers_written.load();
    d.markers[m % d.markers.size()] = Marker{d.frames_written.load(), static_cast<std::int16_t>(value)};
    d.markers_written.store(m + 1, std::memory_order_release);
    return true;
}

void play_worker(Driver& d)
{
    std::vector<std::int16_t> out;
    std::int32_t marker = -1;
    bool more = true;
    while (more && !d.stop.load()) {
        out.clear();
        more = voice_render_next(*d.render, out, marker);
        if (marker >= 0)
            more = push_marker(d, marker);
        else if (!out.empty())
            more = push_frames(d, out.data(), out.size() / 2) && more;
    }
    if (d.render->reader.failed)
        d.error.store(VOICE_READ);
    // The voice ends when its last frame has been played (or at Stop).
    while (!d.stop.load() && d.frames_read.load() != d.frames_written.load())
        std::this_thread::sleep_for(worker_nap);
    d.busy.store(false);
    set_status(d, 0);
}

void capture_samples(void* context, const std::uint8_t* data, std::size_t count)
{
    Driver& d = *static_cast<Driver*>(context);
    if (d.stop.load() || d.paused.load())
        return;
    const std::uint64_t written = d.samples_written.load();
    const std::size_t room = d.samples.size() - static_cast<std::size_t>(written - d.samples_read.load(std::memory_order_acquire));
    const std::size_t n = std::min(room, count); // the worker fell behind: the rest is lost
    for (std::size_t i = 0; i < n; ++i)
        d.samples[static_cast<std::size_t>((written + i) % d.samples.size())] = data[i];
    d.samples_written.store(written + n, std::memory_order_release);
}

void record_worker(Driver& d)
{
    // Each block holds about a tenth of a second: what a sudden end of the program can lose.
    const std::size_t block = std::max<std::size_t>(d.record_rate / 10, 256);
    std::vector<std::uint8_t> pending;
    for (;;) {
        std::this_thread::sleep_for(worker_nap * 2);
        const bool stopping = d.stop.load();
        const std::uint64_t read = d.samples_read.load();
        const std::uint64_t written = d.samples_written.load(std::memory_order_acquire);
        for (std::uint64_t i = read; i < written; ++i)
            pending.push_back(d.samples[static_cast<std::size_t>(i % d.samples.size())]);
        d.samples_read.store(written, std::memory_order_release);
        if (pending.size() >= block || (stopping && !pending.empty())) {
            const std::uint16_t error = write_error_code(sound::voc_write_block(d.writer, pending.data(), pending.size()));
            pending.clear();
            if (error != VOICE_NO_ERROR) {
                d.error.store(error);
                d.stop.store(true);
                break;
            }
        }
        if (stopping)
            break;
    }
    pc::audio::close_capture();
    d.busy.store(false);
    set_status(d, 0);
}

// Ends the voice process that runs, if any, and waits for its worker.
void finish_process(Driver& d)
{
    d.stop.store(true);
    if (d.worker.joinable())
        d.worker.join();
    if (d.source != 0) {
        pc::audio::remove_source(d.source);
        d.source = 0;
    }
    pc::audio::close_capture();
    d.render.reset();
}

std::uint16_t refuse(Driver& d, std::uint16_t code)
{
    d.error.store(code);
    return code;
}

std::uint16_t can_start(Driver& d)
{
    if (!d.ready)
        return refuse(d, VOICE_NOT_READY);
    if (d.busy.load())
        return refuse(d, VOICE_BUSY);
    finish_process(d);
    d.error.store(VOICE_NO_ERROR);
    d.stop.store(false);
    d.paused.store(false);
    return VOICE_NO_ERROR;
}

std::uint16_t play(Driver& d, sound::ByteStream in)
{
    if (const std::uint16_t refused = can_start(d))
        return refused;
    if (!pc::audio::open_output())
        return refuse(d, VOICE_NO_DEVICE);
    d.render = std::make_unique<VoiceRender>();
    switch (voice_render_open(*d.render, in, static_cast<std::uint32_t>(pc::audio::output_rate()), false, d.dac)) {
    case sound::VocOpen::ok: break;
    case sound::VocOpen::not_voice: return refuse(d, VOICE_NOT_VOICE_FILE);
    case sound::VocOpen::read_error: return refuse(d, VOICE_READ);
    }
    d.frames.assign(std::max<std::size_t>(d.ring_bytes / 2, 8192), 0);
    d.frames_written.store(0);
    d.frames_read.store(0);
    d.markers_written.store(0);
    d.markers_read.store(0);
    d.busy.store(true);
    set_status(d, running_status);
    d.source = pc::audio::add_source(mix_voice, &d);
    if (d.source == 0) {
        d.busy.store(false);
        set_status(d, 0);
        return refuse(d, VOICE_NO_DEVICE);
    }
    d.worker = std::thread(play_worker, std::ref(d));
    return VOICE_NO_ERROR;
}

std::uint16_t record(Driver& d, sound::ByteStream out, std::uint32_t rate)
{
    if (const std::uint16_t refused = can_start(d))
        return refused;
    if (rate < 4000 || rate > 44100)
        return refuse(d, VOICE_BAD_RATE);
    if (const std::uint16_t error = write_error_code(sound::voc_write_start(d.writer, out, rate)))
        return refuse(d, error);
    d.record_rate = rate;
    d.samples.assign(std::max<std::size_t>(d.ring_bytes, rate), 0);
    d.samples_written.store(0);
    d.samples_read.store(0);
    if (!pc::audio::open_capture(static_cast<int>(rate), capture_samples, &d))
        return refuse(d, VOICE_NO_DEVICE);
    d.busy.store(true);
    set_status(d, running_status);
    d.worker = std::thread(record_worker, std::ref(d));
    return VOICE_NO_ERROR;
}

} // namespace

const char* voice_error_message(std::uint16_t code)
{
    switch (code) {
    case VOICE_NO_ERROR: return "";
    case VOICE_MEMORY: return "Memory allocation error";
    case VOICE_BUSY: return "Another voice process currently active";
    case VOICE_READ: return "Read voice file error";
    case VOICE_WRITE: return "Write voice file error";
    case VOICE_SEEK: return "lseek error on voice file";
    case VOICE_DISK_FULL: return "Disk Full error";
    case VOICE_NOT_VOICE_FILE: return "Not a Creative Voice File";
    case VOICE_NO_DEVICE: return "No audio device";
    case VOICE_BAD_RATE: return "Sample rate not supported";
    case VOICE_NOT_READY: return "Voice driver not initialised";
    default: return "Voice driver error";
    }
}

void voice_set_dac(DacMode dac)
{
    Driver& d = driver();
    std::lock_guard guard(d.calls);
    d.dac = dac;
}

std::uint16_t voice_play_stream(sound::ByteStream in)
{
    Driver& d = driver();
    std::lock_guard guard(d.calls);
    return play(d, in);
}

std::uint16_t voice_record_stream(sound::ByteStream out, std::uint32_t rate)
{
    Driver& d = driver();
    std::lock_guard guard(d.calls);
    return record(d, out, rate);
}

} // namespace pc::card

void ctvdsk(DriverRegs& regs)
{
    using namespace pc::card;
    Driver& d = driver();
    std::lock_guard guard(d.calls);
    switch (regs.bx) {
    case 1: d.port = regs.ax; break;
    case 2: d.irq = regs.ax; break;
    case 3: // buffer size in units of 4 KB
        if (regs.ax == 0 || regs.ax > 64) {
            regs.ax = refuse(d, VOICE_MEMORY);
        } else {
            d.ring_bytes = static_cast<std::size_t>(regs.ax) * 4096;
            d.ready = true;
            d.error.store(VOICE_NO_ERROR);
            regs.ax = 0;
        }
        break;
    case 4: d.speaker.store(regs.ax != 0); break;
    case 5:
        d.status.store(static_cast<std::atomic<std::int16_t>*>(regs.address));
        set_status(d, d.busy.load() ? running_status : 0);
        break;
    case 6: regs.ax = play(d, dos_stream(static_cast<std::int16_t>(regs.ax))); break;
    case 7: regs.ax = record(d, dos_stream(static_cast<std::int16_t>(regs.ax)), regs.dx); break;
    case 8: d.stop.store(true); break;
    case 9:
        finish_process(d);
        d.ready = false;
        d.frames = {};
        d.samples = {};
        break;
    case 10: d.paused.store(true); break;
    case 11: d.paused.store(false); break;
    case 14: regs.ax = d.error.load(); break;
    default: break;
    }
}
