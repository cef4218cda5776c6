// The host's audio devices, shared by the voice driver, the FM music driver, the speaker and
// the speech kit: one output device that mixes the program's own sources at one rate, and one
// capture device for recording. Everything here is safe to call from any thread except where a
// comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::audio {

// Opens the output device if it is not open yet; true when it is open. The first call also loads
// and sets up the audio library quietly (it prints nothing and installs no signal handlers).
bool open_output();
// True once the output device is open and running.
bool output_ready();
// Frames per second of the output (stereo, 16-bit); 0 while it is closed.
int output_rate();
// Closes both devices and the audio library.
void close_output();

// A source adds `frames` stereo frames (left, right) at output_rate() into `mix`. It runs on the
// audio thread and must not block.
using MixFunction = void (*)(void* context, std::int32_t* mix, int frames);
// Adds a source; returns its id (> 0), or 0 when the output is closed or full.
int add_source(MixFunction mix, void* context);
// Removes a source; once this returns, its function is not running and is not called again.
void remove_source(int id);

// Holds the audio thread off while state shared with a source changes (RAII).
struct OutputLock {
    OutputLock();
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;
};

// True when the output device's callback runs: waits up to timeout_ms for it to be called.
bool output_calls_back(int timeout_ms);

// The PC speaker as the timer and gate ports leave it; rendered as a square wave.
void set_speaker_tone(bool sounding, double hz);

// Plays a buffer of 16-bit samples (channels 1 or 2, interleaved) at their own rate; the samples
// are copied and queued behind those still playing, so a caller may hand over a voice in pieces.
// False when the output cannot be opened.
bool play_samples(const std::int16_t* samples, std::size_t frames, int channels, int rate);
// True while queued samples are still playing.
bool samples_playing();
// Waits until every queued sample has been played.
void wait_samples_done();
// Drops whatever is queued.
void stop_samples();

// Recording: 8-bit unsigned mono samples at `rate` are handed to `capture` on the audio thread,
// as the device delivers them. Returns false when no capture device can be opened.
using CaptureFunction = void (*)(void* context, const std::uint8_t* samples, std::size_t count);
bool open_capture(int rate, CaptureFunction capture, void* context);
// Once this returns, the capture function is not running and is not called again.
void close_capture();

// The function to call (from an audio thread) whenever a driver's status word or byte changes;
// the window system registers its wake-up here.
void on_status_change(void (*callback)());
// Calls the registered function, if any.
void notify_status_change();

} // namespace pc::audio
