// What the parts of the voice file editor (joining, trimming, measuring) share among
// themselves; not for callers of the editor.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sound/voc_edit.h"
#include "sound/voc_output.h"
#include "sound/voc_reader.h"

namespace sound {

constexpr std::size_t edit_piece = 1 << 16;        // bytes read at a time
constexpr std::size_t edit_step_budget = 1 << 20;  // bytes of input one step works through
constexpr std::int64_t no_end = std::numeric_limits<std::int64_t>::max();

// Time: frames at one rate after another. A stretch is a run of frames at one rate; the cut's
// ends are whole frames of the stretch they fall in.

struct Clock {
    double start = 0; // seconds at the stretch's first frame
    std::uint32_t rate = 0;
    std::int64_t frames = 0; // frames of the stretch passed (the next frame's number)
    std::int64_t from = 0;   // the cut, in frames of the stretch
    std::int64_t to = no_end;
};

inline std::int64_t frame_at(double seconds, double start, std::uint32_t rate)
{
    if (seconds == edit_end)
        return no_end;
    return static_cast<std::int64_t>(std::clamp(std::round((seconds - start) * rate), -1e18, 1e18));
}

inline void clock_rate(Clock& c, std::uint32_t rate, double from, double to)
{
    if (rate == c.rate)
        return;
    if (c.rate != 0)
        c.start += static_cast<double>(c.frames) / c.rate;
    c.rate = rate;
    c.frames = 0;
    c.from = frame_at(from, c.start, rate);
    c.to = frame_at(to, c.start, rate);
}

inline double clock_seconds(const Clock& c)
{
    return c.start + (c.rate != 0 ? static_cast<double>(c.frames) / c.rate : 0);
}

enum class Kind : std::uint8_t { join, trim, measure };
enum class Phase : std::uint8_t { check, work, measure_output, done };
// What the output's open block holds: nothing open, the input's own bytes, or PCM of a cut.
enum class Holds : std::uint8_t { nothing, input, pcm };

struct EditState {
    Kind kind = Kind::join;
    Phase phase = Phase::check;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(edit_piece);

    // The input being read.
    std::size_t part = 0;
    ByteStream input;
    bool input_open = false;
    std::int64_t input_length = 0;
    std::int64_t inputs_length = 0; // all inputs' bytes
    std::int64_t inputs_done = 0;   // bytes of the inputs before the current one
    VocReader reader;

    // The output.
    VocOut out;
    std::string temp; // the new file's name; empty when writing into the caller's scratch file
    bool out_open = false;

    // Joining: the block being copied, and what the input's blocks leave in force at its end.
    bool block_open = false;
    std::uint8_t block_type = 0;
    std::uint32_t block_left = 0;
    std::uint32_t block_copied = 0;
    bool repeat_open = false;
    bool extension_pending = false;
    bool codec_written = false;

    // Trimming, and measuring.
    Clock clock;
    bool in_sync = false; // the output, read back, decodes as the input stands now
    Holds holds = Holds::nothing;
    bool in_text = false;
    bool text_kept = false;
    std::int64_t last_text = -1; // a text is kept once, on the first pass through a repeat
    bool cut_done = false;
};

namespace editing {

void close_input(EditState& s, const EditFiles& files);
// Ends the job with an error (none: successfully): the new file is kept only then.
void finish(VocEdit& job, EditError error, const std::string& file = "");
// Opens an input at its first block; false (and the job ended) when it cannot be.
bool open_input(VocEdit& job, const std::string& name);
// Copies blocks for a while; true when every input has been copied.
bool join_some(VocEdit& job);
// Works through the input for a while; true when the cut has been written.
bool trim_some(VocEdit& job);

} // namespace editing

} // namespace sound
