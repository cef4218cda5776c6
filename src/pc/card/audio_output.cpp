// The output device mixes every source in its callback; the capture device hands its samples to
// the recorder. The state lives on the heap and is never destroyed, so that an audio thread still
// running while the process exits never touches a destroyed object.
#include "pc/card/audio_output.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "pc/card/capture_conversion.h"
#include "pc/card/resampler.h"
#include "pc/card/soxr_library.h"
#include "pc/card/sdl_library.h"

namespace pc::audio {

namespace {

// This is only the rate asked for; the device may settle on another one, which State::rate then
// holds and which mixing goes by.
constexpr int wanted_rate = 44100;
// The square wave swings between plus and minus this value, under a fifth of the 16-bit range,
// which leaves room for the other sources in the sum.
constexpr int speaker_level = 6000;

// A slot is free while mix is null; a free slot has id 0, which is never handed out.
struct Source {
    MixFunction mix = nullptr;
    void* context = nullptr;
    int id = 0;
};

// Samples handed over by play_samples.
struct Piece {
    std::vector<std::int16_t> samples;
    int channels = 1;
    std::uint32_t rate = 0;
    std::size_t position = 0; // frames already resampled
};

// Two mutexes and SDL's device lock share the work: control guards opening, closing and the user
// count, pieces_lock the queue of samples, and the device lock the source slots. Where control and
// pieces_lock are both held, control is taken first. The atomics are read without any lock.
struct State {
    std::mutex control; // opening and closing, the users count
    const SdlLibrary* sdl = nullptr; // loaded when a device is first opened
    bool library_up = false;
    SDL_AudioDeviceID output = 0;
    SDL_AudioDeviceID capture = 0;
    std::atomic<int> rate{0};
    int users = 0; // reasons to keep the device running; it is paused at 0
    bool speaker_user = false;
    bool pieces_user = false;

    // Touched by the callback; changed only under the device lock.
    std::array<Source, 8> sources{};
    // Starts at 1 so that 0 can mean failure, and is not reset on closing, so an id from before a
    // reopening matches no newer source.
    int next_id = 1;
    std::vector<std::int32_t> mix;
    std::atomic<std::uint64_t> callbacks{0};

    std::atomic<bool> tone_on{false};
    std::atomic<double> tone_hz{0.0};
    // Position within the square wave's cycle, from 0 to just below 1; carried from one callback
    // to the next so the wave continues without a jump.
    double tone_phase = 0.0;

    std::mutex pieces_lock;
    std::condition_variable pieces_done;
    std::deque<Piece> pieces;
    pc::card::Resampler piece_resampler;
    std::vector<std::int16_t> piece_out; // resampled frames not yet mixed
    // Counts values, not frames, so it moves by two for each stereo frame.
    std::size_t piece_out_used = 0;

    CaptureFunction capture_fn = nullptr;
    void* capture_context = nullptr;
    bool capture_converts = false; // the device captures at another rate than the recording's
    pc::card::CaptureConversion capture_conversion;

    std::atomic<void (*)()> status_callback{nullptr};
};

State& state()
{
    static State* s = new State;
    return *s;
}

// Some audio back ends print to stderr while a device is opened; nothing of theirs may reach the
// terminal, so stderr points to /dev/null for the duration.
struct QuietStderr {
    int saved = -1;
    QuietStderr()
    {
        std::fflush(stderr);
        // The copy of descriptor 2 is what the destructor puts back. Flushing first sends text
        // already buffered to the real stderr rather than to /dev/null.
        saved = dup(2);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr()
    {
        if (saved >= 0) {
            // Flushed while descriptor 2 still points to /dev/null, so that text buffered in the
            // meantime is dropped and does not surface after the restore.
            std::fflush(stderr);
            dup2(saved, 2);
            close(saved);
        }
    }
};

void discard_log(void*, int, SDL_LogPriority, const char*) {}
void discard_alsa(const char*, int, const char*, int, const char*, ...) {}
void discard_jack(const char*) {}

// ALSA and JACK report errors on stderr themselves; their handlers are replaced where those
// libraries exist (the audio library loads the same instances later).
void silence_sound_libraries()
{
    // The handle is deliberately not closed: the library has to stay loaded for the handler to
    // remain set. If the library is missing, dlopen gives null and the block is skipped.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL)) {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
            set(discard_alsa);
    }
    if (void* jack = dlopen("libjack.so.0", RTLD_NOW | RTLD_GLOBAL)) {
        using Handler = void (*)(const char*);
        if (auto set = reinterpret_cast<void (*)(Handler)>(dlsym(jack, "jack_set_error_function")))
            set(discard_jack);
        if (auto set = reinterpret_cast<void (*)(Handler)>(dlsym(jack, "jack_set_info_function")))
            set(discard_jack);
    }
}

// The caller holds control. After a failure library_up stays false, so the next attempt to open a
// device tries again from the start.
bool start_library(State& s)
{
    if (s.library_up)
        return true;
    s.sdl = sdl_library();
    if (!s.sdl)
        return false;
    // The hint and the log function have to be set before SDL_InitSubSystem, since they govern
    // what SDL does and prints during the initialisation itself.
    s.sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    s.sdl->SDL_LogSetOutputFunction(discard_log, nullptr);
    silence_sound_libraries();
    QuietStderr quiet;
    if (s.sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    s.library_up = true;
    // The library can be closed and started again many times in one run, but the exit handler
    // needs registering just once.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(close_output);
    }
    return true;
}

// SDL takes 1 for pause and 0 for run. Without an open device nothing happens, and open_output
// calls this again once there is one.
void update_running(State& s)
{
    if (s.output != 0)
        s.sdl->SDL_PauseAudioDevice(s.output, s.users > 0 ? 0 : 1);
}

// The caller holds control. Each +1 has to be matched by one -1, or the device would stay running
// with nothing to play or pause under a source still in use.
void use(State& s, int delta)
{
    s.users += delta;
    update_running(s);
}

void add_speaker(State& s, std::int32_t* mix, int frames, int rate)
{
    if (!s.tone_on.load()) {
        // The next tone then begins with a full high half, wherever the last one broke off.
        s.tone_phase = 0.0;
        return;
    }
    const double hz = s.tone_hz.load();
    // From half the output rate upwards a square wave cannot be represented. The limit also keeps
    // step below 0.5, so the single subtraction further down is enough to bring the phase back
    // under 1.
    if (hz <= 0.0 || hz >= rate / 2.0)
        return; // beyond hearing, as on the PC
    // The share of a cycle that one frame covers: 11025 Hz at 44100 gives 0.25, so two frames at
    // +6000 are followed by two at -6000.
    const double step = hz / rate;
    for (int i = 0; i < frames; ++i) {
        const int v = s.tone_phase < 0.5 ? speaker_level : -speaker_level;
        mix[2 * i] += v;
        mix[2 * i + 1] += v;
        s.tone_phase += step;
        if (s.tone_phase >= 1.0)
            s.tone_phase -= 1.0;
    }
}

pc::card::Resampler fresh_resampler(std::uint32_t rate)
{
    pc::card::Resampler r;
    r.out_rate = rate;
    return r;
}

// Runs in the output callback. Each turn of the loop does one thing: mix frames already resampled,
// or, when those are used up, resample a further stretch of the front piece, or, with the queue
// empty, drain the converter. It ends when the buffer is full or nothing is left; the remainder of
// the buffer then just keeps what the other sources put there.
void add_pieces(State& s, std::int32_t* mix, int frames)
{
    std::unique_lock lock(s.pieces_lock);
    if (s.pieces.empty() && s.piece_out_used == s.piece_out.size() && !s.piece_resampler.open)
        return;
    int done = 0;
    while (done < frames) {
        if (s.piece_out_used == s.piece_out.size()) {
            s.piece_out.clear();
            s.piece_out_used = 0;
            if (s.pieces.empty()) {
                // The queue has run dry: the converter gives out what it still holds, and the
                // next piece starts afresh.
                if (s.piece_resampler.open) {
                    pc::card::resample_end(s.piece_resampler, s.piece_out);
                    s.piece_resampler = fresh_resampler(s.piece_resampler.out_rate);
                    continue;
                }
                break;
            }
            Piece& p = s.pieces.front();
            const std::size_t total = p.samples.size() / static_cast<std::size_t>(p.channels);
            // Taking at most 1024 frames at a time bounds the work for one step: a piece of 3000
            // frames goes in as 1024, 1024 and 952.
            const std::size_t n = std::min<std::size_t>(total - p.position, 1024);
            pc::card::resample(s.piece_resampler, p.samples.data() + p.position * static_cast<std::size_t>(p.channels),
                               n, p.channels, p.rate, s.piece_out);
            p.position += n;
            if (p.position >= total)
                s.pieces.pop_front();
            // The converter may have given out nothing yet, so the loop looks at piece_out again
            // instead of assuming there are frames to mix.
            continue;
        }
        const std::size_t available = (s.piece_out.size() - s.piece_out_used) / 2;
        const std::size_t n = std::min<std::size_t>(available, static_cast<std::size_t>(frames - done));
        for (std::size_t i = 0; i < 2 * n; ++i)
            mix[2 * done + static_cast<int>(i)] += s.piece_out[s.piece_out_used + i];
        s.piece_out_used += 2 * n;
        done += static_cast<int>(n);
    }
    // The waiters are woken only when the queue, the resampled frames and the converter are all
    // empty, the same condition wait_samples_done tests.
    if (s.pieces.empty() && s.piece_out_used == s.piece_out.size() && !s.piece_resampler.open)
        s.pieces_done.notify_all();
}

void output_callback(void*, Uint8* stream, int length)
{
    State& s = state();
    // A frame is two 16-bit samples, four bytes, so a 4096-byte buffer holds 1024 frames.
    const int frames = length / 4;
    const int rate = s.rate.load();
    // open_output sizes the buffer for the usual callback; it grows here only if SDL asks for
    // more.
    if (s.mix.size() < static_cast<std::size_t>(2 * frames))
        s.mix.resize(static_cast<std::size_t>(2 * frames));
    std::int32_t* mix = s.mix.data();
    std::fill(mix, mix + 2 * frames, 0);
    for (const Source& source : s.sources)
        if (source.mix)
            source.mix(source.context, mix, frames);
    add_pieces(s, mix, frames);
    add_speaker(s, mix, frames, rate);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    // The sum is kept in 32 bits and clipped only at the end: 30000 from one source and 6000 from
    // the speaker make 36000, which goes out as 32767 instead of wrapping to a negative value.
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = static_cast<std::int16_t>(std::clamp(mix[i], -32768, 32767));
    s.callbacks.fetch_add(1);
}

void capture_callback(void*, Uint8* stream, int length)
{
    State& s = state();
    if (!s.capture_fn)
        return;
    if (!s.capture_converts) {
        s.capture_fn(s.capture_context, stream, static_cast<std::size_t>(length));
        return;
    }
    pc::card::capture_convert(s.capture_conversion, stream, static_cast<std::size_t>(length));
    // The converter may hold samples back and yield nothing for a buffer; the recorder is then not
    // called.
    if (!s.capture_conversion.narrow.empty())
        s.capture_fn(s.capture_context, s.capture_conversion.narrow.data(), s.capture_conversion.narrow.size());
}

} // namespace

bool open_output()
{
    State& s = state();
    std::lock_guard guard(s.control);
    if (s.output != 0)
        return true;
    if (!start_library(s))
        return false;
    SDL_AudioSpec want{};
    want.freq = wanted_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = output_callback;
    SDL_AudioSpec have{};
    QuietStderr quiet;
    // Only the frequency may differ from the request; SDL converts format and channels if needed,
    // so the callback can count on 16-bit stereo. The device starts out paused, which leaves time
    // to set up the rate, the mix buffer and the resampler before update_running may let it go.
    s.output = s.sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (s.output == 0)
        return false;
    s.rate.store(have.freq);
    s.mix.assign(static_cast<std::size_t>(2 * have.samples), 0);
    s.piece_resampler = fresh_resampler(static_cast<std::uint32_t>(have.freq));
    update_running(s);
    return true;
}

bool output_ready()
{
    return state().rate.load() != 0;
}

int output_rate()
{
    return state().rate.load();
}

void close_output()
{
    State& s = state();
    // Both calls come before the guard: close_capture takes control itself, and the mutex is not
    // recursive. stop_samples also wakes threads in wait_samples_done, which would otherwise wait
    // for a callback that no longer comes.
    close_capture();
    stop_samples();
    std::lock_guard guard(s.control);
    s.users = 0;
    s.speaker_user = false;
    s.pieces_user = false;
    if (s.output != 0) {
        QuietStderr quiet;
        s.sdl->SDL_CloseAudioDevice(s.output);
        s.output = 0;
        s.rate.store(0);
        // Cleared only after the device is closed, when no callback can be walking the slots.
        s.sources = {};
    }
    if (s.library_up) {
        s.sdl->SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.library_up = false;
    }
}

int add_source(MixFunction mix, void* context)
{
    State& s = state();
    std::lock_guard guard(s.control);
    if (s.output == 0)
        return 0;
    int id = 0;
    // Keeps the callback out while a slot is filled, so that it never sees a function paired with
    // another source's context.
    s.sdl->SDL_LockAudioDevice(s.output);
    for (Source& source : s.sources) {
        if (!source.mix) {
            id = s.next_id++;
            source = Source{mix, context, id};
            break;
        }
    }
    s.sdl->SDL_UnlockAudioDevice(s.output);
    if (id != 0)
        use(s, +1);
    return id;
}

void remove_source(int id)
{
    State& s = state();
    std::lock_guard guard(s.control);
    // Id 0 has to be turned away here because it would match every free slot and take away a user
    // that was never counted.
    if (s.output == 0 || id == 0)
        return;
    bool found = false;
    // SDL holds this lock around the callback, so taking it waits for a running one to finish;
    // later callbacks find the slot empty.
    s.sdl->SDL_LockAudioDevice(s.output);
    for (Source& source : s.sources) {
        if (source.id == id) {
            source = Source{};
            found = true;
        }
    }
    s.sdl->SDL_UnlockAudioDevice(s.output);
    if (found)
        use(s, -1);
}

OutputLock::OutputLock()
{
    State& s = state();
    if (s.output != 0)
        s.sdl->SDL_LockAudioDevice(s.output);
}

OutputLock::~OutputLock()
{
    State& s = state();
    if (s.output != 0)
        s.sdl->SDL_UnlockAudioDevice(s.output);
}

bool output_calls_back(int timeout_ms)
{
    State& s = state();
    {
        std::lock_guard guard(s.control);
        if (s.output == 0)
            return false;
        // Counts as a user for the length of the test, as a paused device would not call back.
        // control is released during the wait so that other threads can go on opening sources or
        // playing.
        use(s, +1);
    }
    const std::uint64_t before = s.callbacks.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool called = false;
    while (!(called = s.callbacks.load() != before) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard guard(s.control);
    use(s, -1);
    return called;
}

void set_speaker_tone(bool sounding, double hz)
{
    State& s = state();
    // The frequency is stored before the switch, so a callback that sees the tone newly on also
    // sees its pitch.
    s.tone_hz.store(hz);
    s.tone_on.store(sounding);
    std::lock_guard guard(s.control);
    // Only a change between silent and sounding moves the user count; a new pitch for a tone
    // already sounding leaves it alone.
    if (sounding != s.speaker_user && s.output != 0) {
        s.speaker_user = sounding;
        use(s, sounding ? +1 : -1);
    }
}

bool play_samples(const std::int16_t* samples, std::size_t frames, int channels, int rate)
{
    if (!open_output())
        return false;
    // Returns true because false is kept for an output that cannot be opened; there is simply
    // nothing to play.
    if (frames == 0 || rate <= 0 || (channels != 1 && channels != 2))
        return true;
    State& s = state();
    // The audio thread converts the rate; the converter's library is loaded here, not there.
    if (rate != output_rate())
        pc::card::soxr_library();
    Piece piece;
    piece.samples.assign(samples, samples + frames * static_cast<std::size_t>(channels));
    piece.channels = channels;
    piece.rate = static_cast<std::uint32_t>(rate);
    // Held across both the queueing and the pieces_user test. The helper also decides under
    // control, so it either sees the new piece and stays, or has already cleared pieces_user and a
    // new helper is started.
    std::lock_guard guard(s.control);
    {
        std::lock_guard lock(s.pieces_lock);
        s.pieces.push_back(std::move(piece));
    }
    if (!s.pieces_user) {
        // The device runs until the queue has played out; a helper gives it back then.
        s.pieces_user = true;
        use(s, +1);
        std::thread([] {
            State& st = state();
            for (;;) {
                wait_samples_done();
                std::lock_guard g(st.control);
                if (samples_playing())
                    continue; // more was queued meanwhile
                // close_output may have cleared the flag and zeroed the count meanwhile; a further
                // -1 would then be one too many.
                if (st.pieces_user) {
                    st.pieces_user = false;
                    use(st, -1);
                }
                return;
            }
        }).detach();
    }
    return true;
}

bool samples_playing()
{
    State& s = state();
    std::lock_guard lock(s.pieces_lock);
    return !s.pieces.empty() || s.piece_out_used != s.piece_out.size() || s.piece_resampler.open;
}

void wait_samples_done()
{
    State& s = state();
    std::unique_lock lock(s.pieces_lock);
    s.pieces_done.wait(lock, [&] { return s.pieces.empty() && s.piece_out_used == s.piece_out.size() && !s.piece_resampler.open; });
}

void stop_samples()
{
    State& s = state();
    std::lock_guard lock(s.pieces_lock);
    s.pieces.clear();
    s.piece_out.clear();
    s.piece_out_used = 0;
    // A fresh converter also drops the frames the old one still held, so nothing of the stopped
    // sound leaks into the next.
    s.piece_resampler = fresh_resampler(s.piece_resampler.out_rate);
    s.pieces_done.notify_all();
}

bool open_capture(int rate, CaptureFunction capture, void* context)
{
    State& s = state();
    std::lock_guard guard(s.control);
    if (s.capture != 0 || !start_library(s))
        return false;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = 1;
    want.samples = 512;
    want.callback = capture_callback;
    // Set before the device opens, so the callback finds them from its first run; each failure
    // below clears the function again.
    s.capture_fn = capture;
    s.capture_context = context;
    // The disk driver names its capture device after its default file and would open that one
    // rather than the file SDL_DISKAUDIOINFILE names; asking for the named file by name works.
    const char* device = nullptr;
    const char* driver = s.sdl->SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "disk") == 0)
        device = std::getenv("SDL_DISKAUDIOINFILE");
    QuietStderr quiet;
    // A device that captures at another rate keeps it: the rate is converted here, not by SDL.
    SDL_AudioSpec have{};
    s.capture = s.sdl->SDL_OpenAudioDevice(device, 1, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (s.capture == 0) {
        s.capture_fn = nullptr;
        return false;
    }
    s.capture_converts = have.freq != rate;
    if (s.capture_converts && !pc::card::capture_conversion_open(s.capture_conversion, have.freq, rate)) {
        s.sdl->SDL_CloseAudioDevice(s.capture);
        s.capture = 0;
        s.capture_fn = nullptr;
        return false;
    }
    // Unpaused last, because capture_callback reads capture_converts and the conversion without a
    // lock.
    s.sdl->SDL_PauseAudioDevice(s.capture, 0);
    return true;
}

void close_capture()
{
    State& s = state();
    std::lock_guard guard(s.control);
    if (s.capture == 0)
        return;
    QuietStderr quiet;
    // SDL returns from this only when the capture callback has finished, so the function can be
    // cleared afterwards without a race.
    s.sdl->SDL_CloseAudioDevice(s.capture);
    s.capture = 0;
    s.capture_fn = nullptr;
}

void on_status_change(void (*callback)())
{
    state().status_callback.store(callback);
}

void notify_status_change()
{
    // Loaded once into a local, so that a change to null by another thread cannot fall between the
    // test and the call.
    if (auto callback = state().status_callback.load())
        callback();
}

} // namespace pc::audio
