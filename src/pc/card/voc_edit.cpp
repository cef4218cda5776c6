#include "pc/card/voc_edit.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "pc/card/voc_reader.h"

namespace pc::card {

namespace {

constexpr std::size_t piece_size = 1 << 16;  // bytes read, and buffered for writing, at a time
constexpr std::size_t step_budget = 1 << 20; // bytes of input one step works through
constexpr std::uint32_t largest_block = 0xFFFFFF;
constexpr std::int64_t no_end = std::numeric_limits<std::int64_t>::max();

// ---------------------------------------------------------------------------------------------
// The output: a voice file written block by block through a buffer. A block's length is filled
// in when it closes, so that a block can be written before its length is known.

struct VocOut {
    ByteStream stream;
    std::vector<std::uint8_t> buffer;
    std::int64_t buffered_at = 0;   // file offset of buffer[0]
    std::int64_t stream_at = -1;    // where the stream stands after the last write
    std::int64_t block_at = -1;     // the open block's type byte; -1 while none is open
    std::uint32_t block_length = 0; // the bytes of the open block after its length field
    bool type9 = false;             // a type-9 block was written: the file needs version 1.20
    EditError error = EditError::none;
};

void out_write_at(VocOut& o, std::int64_t offset, const std::uint8_t* bytes, std::size_t count)
{
    if (o.error != EditError::none || count == 0)
        return;
    if (offset != o.stream_at && o.stream.seek(o.stream.context, offset) != offset) {
        o.error = EditError::write_output;
        return;
    }
    const std::int64_t n = o.stream.write(o.stream.context, bytes, static_cast<std::uint32_t>(count));
    o.stream_at = n == static_cast<std::int64_t>(count) ? offset + n : -1;
    if (n < 0)
        o.error = EditError::write_output;
    else if (static_cast<std::size_t>(n) < count)
        o.error = EditError::disk_full;
}

void out_flush(VocOut& o)
{
    out_write_at(o, o.buffered_at, o.buffer.data(), o.buffer.size());
    o.buffered_at += static_cast<std::int64_t>(o.buffer.size());
    o.buffer.clear();
}

void out_put(VocOut& o, const std::uint8_t* bytes, std::size_t count)
{
    if (o.buffer.empty() && count >= piece_size) { // a large piece goes straight to the file
        out_write_at(o, o.buffered_at, bytes, count);
        o.buffered_at += static_cast<std::int64_t>(count);
        return;
    }
    o.buffer.insert(o.buffer.end(), bytes, bytes + count);
    if (o.buffer.size() >= piece_size)
        out_flush(o);
}

void out_close_block(VocOut& o)
{
    if (o.block_at < 0)
        return;
    const std::uint8_t length[3] = {static_cast<std::uint8_t>(o.block_length), static_cast<std::uint8_t>(o.block_length >> 8),
                                    static_cast<std::uint8_t>(o.block_length >> 16)};
    // A block's head goes into the buffer whole, so it is either all there or all written.
    if (o.block_at >= o.buffered_at) {
        std::copy_n(length, 3, o.buffer.begin() + (o.block_at + 1 - o.buffered_at));
    } else {
        out_flush(o);
        out_write_at(o, o.block_at + 1, length, 3);
    }
    o.block_at = -1;
}

// Opens a block whose data starts with `count` bytes of fields.
void out_open_block(VocOut& o, std::uint8_t type, const std::uint8_t* fields, std::size_t count)
{
    out_close_block(o);
    o.block_at = o.buffered_at + static_cast<std::int64_t>(o.buffer.size());
    std::uint8_t head[16] = {type, 0, 0, 0};
    std::copy_n(fields, count, head + 4);
    out_put(o, head, 4 + count);
    o.block_length = static_cast<std::uint32_t>(count);
    o.type9 = o.type9 || type == 9;
}

// Data into the open block; a full sound block goes on in a type-2 block.
void out_data(VocOut& o, const std::uint8_t* bytes, std::size_t count)
{
    while (count > 0) {
        if (o.block_length == largest_block)
            out_open_block(o, 2, nullptr, 0);
        const std::size_t n = std::min<std::size_t>(count, largest_block - o.block_length);
        out_put(o, bytes, n);
        o.block_length += static_cast<std::uint32_t>(n);
        bytes += n;
        count -= n;
    }
}

void out_block(VocOut& o, std::uint8_t type, std::initializer_list<std::uint8_t> fields)
{
    out_open_block(o, type, fields.begin(), fields.size());
    out_close_block(o);
}

void out_start(VocOut& o, ByteStream stream)
{
    o = VocOut{};
    o.stream = stream;
    static const std::uint8_t header[26] = {'C', 'r', 'e', 'a', 't', 'i', 'v', 'e', ' ', 'V', 'o', 'i', 'c',
                                            'e', ' ', 'F', 'i', 'l', 'e', 0x1A, 26, 0, 0x0A, 0x01, 0x29, 0x11};
    out_put(o, header, sizeof header);
}

// The terminator, and the lowest version that holds the blocks written.
void out_finish(VocOut& o)
{
    out_close_block(o);
    const std::uint8_t terminator = 0;
    out_put(o, &terminator, 1);
    out_flush(o);
    const std::uint16_t version = o.type9 ? 0x0114 : 0x010A;
    const auto check = static_cast<std::uint16_t>(~version + 0x1234);
    const std::uint8_t words[4] = {static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8),
                                   static_cast<std::uint8_t>(check), static_cast<std::uint8_t>(check >> 8)};
    out_write_at(o, 22, words, 4);
}

// ---------------------------------------------------------------------------------------------
// Time: frames at one rate after another. A stretch is a run of frames at one rate; the cut's
// ends are whole frames of the stretch they fall in.

struct Clock {
    double start = 0; // seconds at the stretch's first frame
    std::uint32_t rate = 0;
    std::int64_t frames = 0; // frames of the stretch passed (the next frame's number)
    std::int64_t from = 0;   // the cut, in frames of the stretch
    std::int64_t to = no_end;
};

std::int64_t frame_at(double seconds, double start, std::uint32_t rate)
{
    if (seconds == edit_end)
        return no_end;
    return static_cast<std::int64_t>(std::clamp(std::round((seconds - start) * rate), -1e18, 1e18));
}

void clock_rate(Clock& c, std::uint32_t rate, double from, double to)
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

double clock_seconds(const Clock& c)
{
    return c.start + (c.rate != 0 ? static_cast<double>(c.frames) / c.rate : 0);
}

bool is_adpcm8(VocCodec c) { return c == VocCodec::adpcm4 || c == VocCodec::adpcm26 || c == VocCodec::adpcm2; }
bool is_stateless(VocCodec c)
{
    return c == VocCodec::pcm_u8 || c == VocCodec::alaw || c == VocCodec::mulaw || c == VocCodec::pcm_s16;
}

// True when new sound data of the decoder's codec would start just where the decoder stands.
bool at_fresh_start(const VocDecoder& d)
{
    if (d.frame_fill != 0 || d.low_byte >= 0)
        return false;
    if (is_adpcm8(d.codec))
        return d.need_reference;
    if (d.codec == VocCodec::adpcm16) {
        const auto initial = [](const Adpcm16State& a) {
            return a.predictor == Adpcm16State{}.predictor && a.step == Adpcm16State{}.step;
        };
        return initial(d.adpcm16[0]) && initial(d.adpcm16[1]);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

enum class Kind : std::uint8_t { join, trim, measure };
enum class Phase : std::uint8_t { check, work, measure_output, done };
// What the output's open block holds: nothing open, the input's own bytes, or PCM of a cut.
enum class Holds : std::uint8_t { nothing, input, pcm };

} // namespace

struct EditState {
    Kind kind = Kind::join;
    Phase phase = Phase::check;
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(piece_size);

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

namespace {

void close_input(EditState& s, const EditFiles& files)
{
    if (s.input_open)
        files.close(s.input);
    s.input_open = false;
}

// Ends the job with an error (none: successfully): the new file is kept only then.
void finish(VocEdit& job, EditError error, const std::string& file = "")
{
    EditState& s = *job.state;
    close_input(s, job.files);
    job.error_file = file;
    if (s.out_open && !s.temp.empty()) {
        const bool closed = job.files.close(s.out.stream);
        if (error == EditError::none && !closed)
            error = EditError::write_output;
        if (error == EditError::none && !job.files.replace(s.temp, job.output))
            error = EditError::create_output;
        if (error != EditError::none)
            job.files.remove(s.temp);
        if (error != EditError::none && file.empty())
            job.error_file = job.output;
    }
    s.out_open = false;
    job.error = error;
    s.phase = Phase::done;
}

// Opens an input at its first block; false (and the job ended) when it cannot be.
bool open_input(VocEdit& job, const std::string& name)
{
    EditState& s = *job.state;
    if (!job.files.open(name, s.input, s.input_length)) {
        finish(job, EditError::open_input, name);
        return false;
    }
    s.input_open = true;
    const VocOpen opened = voc_open(s.reader, s.input);
    s.reader.length = s.input_length;
    switch (opened) {
    case VocOpen::ok: return true;
    case VocOpen::not_voice: finish(job, EditError::not_voice, name); return false;
    case VocOpen::read_error: finish(job, EditError::read_input, name); return false;
    }
    return false;
}

// Every input is a voice file, and there is somewhere to write: checked before anything is
// written. False when the job has ended.
bool check(VocEdit& job)
{
    EditState& s = *job.state;
    for (const std::string& name : job.inputs) {
        if (!open_input(job, name))
            return false;
        s.inputs_length += s.input_length;
        close_input(s, job.files);
    }
    if (s.kind == Kind::measure)
        return true;
    if (job.output.empty()) {
        out_start(s.out, job.scratch);
        return true;
    }
    if (s.kind == Kind::trim && job.files.same(job.inputs[0], job.output)) {
        finish(job, EditError::output_is_input, job.output);
        return false;
    }
    if (!job.files.create(job.output, s.temp, s.out.stream)) {
        finish(job, EditError::create_output, job.output);
        return false;
    }
    s.out_open = true;
    out_start(s.out, s.out.stream);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Joining. Each input's blocks are copied as they stand. What one input's blocks leave in force
// at its end (a repeat without its end, a type-8 block's settings) is closed there, and an input
// whose first sound is a continuation block finds no sound of the inputs before it to continue,
// so that every input sounds in the joined file as it does on its own.

// True when the input's first sound block (from where the reader stands) is a type-2
// continuation, which on its own continues nothing.
bool starts_with_continuation(VocReader& r)
{
    const std::int64_t first = r.offset;
    bool continuation = false;
    std::uint8_t head[4];
    while (voc_read_raw(r, head, 4) == 4 && head[0] != 0 && head[0] <= 9) {
        const std::uint32_t length = head[1] | (head[2] << 8) | (head[3] << 16);
        if (head[0] == 2)
            continuation = true;
        if (head[0] == 2 || (head[0] == 1 && length >= 2) || (head[0] == 9 && length >= 12))
            break;
        if (!voc_seek(r, r.offset + length))
            break;
    }
    voc_seek(r, first);
    return continuation;
}

bool start_part(VocEdit& job)
{
    EditState& s = *job.state;
    if (!open_input(job, job.inputs[s.part]))
        return false;
    if (s.codec_written && starts_with_continuation(s.reader))
        out_block(s.out, 1, {0, 0xFF}); // sound of no codec: a continuation that follows is skipped
    s.repeat_open = false;
    s.extension_pending = false;
    return true;
}

// The end of an input's blocks; false (and the job ended) when it was not read to its end.
bool end_part(VocEdit& job)
{
    EditState& s = *job.state;
    if (s.reader.failed) {
        finish(job, EditError::read_input, job.inputs[s.part]);
        return false;
    }
    if (s.repeat_open) {
        out_block(s.out, 6, {0, 0}); // a section played once, then its end: the repeat is over
        out_block(s.out, 7, {});
    }
    if (s.extension_pending) {
        out_block(s.out, 1, {0, 0}); // sound of no samples takes up the type-8 block's settings
        s.codec_written = true;
    }
    s.inputs_done += s.input_length;
    close_input(s, job.files);
    ++s.part;
    return true;
}

// Closes the block being copied and notes what it leaves in force, by the bytes it really has.
void end_block(EditState& s)
{
    out_close_block(s.out);
    s.block_open = false;
    switch (s.block_type) {
    case 1:
        if (s.block_copied >= 2) {
            s.extension_pending = false;
            s.codec_written = true;
        }
        break;
    case 9: s.codec_written = s.codec_written || s.block_copied >= 12; break;
    case 6: s.repeat_open = s.repeat_open || s.block_copied >= 2; break;
    case 7: s.repeat_open = false; break;
    case 8: s.extension_pending = s.extension_pending || s.block_copied >= 4; break;
    default: break;
    }
}

// Copies blocks for a while; true when every input has been copied.
bool join_some(VocEdit& job)
{
    EditState& s = *job.state;
    VocReader& r = s.reader;
    for (std::size_t budget = step_budget; budget > 0 && s.out.error == EditError::none;) {
        if (!s.input_open) {
            if (s.part == job.inputs.size())
                return true;
            if (!start_part(job))
                return false;
        }
        if (s.block_open && s.block_left > 0) {
            const std::size_t wanted = std::min<std::size_t>({s.block_left, s.bytes.size(), budget});
            const std::size_t n = voc_read_raw(r, s.bytes.data(), wanted);
            out_data(s.out, s.bytes.data(), n);
            s.block_left -= static_cast<std::uint32_t>(n);
            s.block_copied += static_cast<std::uint32_t>(n);
            budget -= std::min(budget, std::max<std::size_t>(n, 1));
            if (n < wanted) { // the input ends inside the block: the block ends there too
                end_block(s);
                if (!end_part(job))
                    return false;
            }
            continue;
        }
        if (s.block_open)
            end_block(s);
        std::uint8_t head[4];
        const std::size_t n = voc_read_raw(r, head, 4);
        if (n == 0 || head[0] == 0 || head[0] > 9 || n < 4) {
            // The terminator, the end of the data, or bytes that are no block.
            if (!end_part(job))
                return false;
            continue;
        }
        s.block_type = head[0];
        s.block_left = head[1] | (head[2] << 8) | (head[3] << 16);
        s.block_copied = 0;
        s.block_open = true;
        out_open_block(s.out, s.block_type, nullptr, 0);
        budget -= std::min<std::size_t>(budget, 4);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Trimming. The reader walks the input as playback would (repeats included); the clock says
// where each frame stands. Bytes inside the cut are copied as they are, in a block announced as
// the input's was, while the output keeps pace with the input: both would decode the next
// byte alike. Where it cannot (a cut inside an ADPCM block, half a byte's codes), the frames are
// written as PCM of the input's rate and channels.

// Opens a sound block announced as the input's current one, with its own codec (pcm_bits 0) or
// as 8-bit or 16-bit PCM.
void open_sound_block(EditState& s, int pcm_bits)
{
    const VocFormat& f = s.reader.format;
    if (f.type == 1) {
        if (f.extended) {
            std::array<std::uint8_t, 4> extension = f.extension;
            if (pcm_bits != 0)
                extension[2] = 0;
            out_open_block(s.out, 8, extension.data(), extension.size());
        }
        const std::uint8_t fields[2] = {f.fields[0], static_cast<std::uint8_t>(pcm_bits != 0 ? 0 : f.fields[1])};
        out_open_block(s.out, 1, fields, 2);
    } else {
        std::array<std::uint8_t, 12> fields = f.fields;
        if (pcm_bits != 0) {
            fields[4] = static_cast<std::uint8_t>(pcm_bits);
            fields[6] = pcm_bits == 8 ? 0 : 4;
            fields[7] = 0;
        }
        out_open_block(s.out, 9, fields.data(), fields.size());
    }
}

void copy_bytes(EditState& s, const std::uint8_t* bytes, std::size_t count)
{
    if (!s.in_sync)
        open_sound_block(s, 0);
    else if (s.holds != Holds::input)
        out_open_block(s.out, 2, nullptr, 0); // the output's decoder goes on where it stood
    s.in_sync = true;
    s.holds = Holds::input;
    out_data(s.out, bytes, count);
}

void write_pcm(EditState& s, const std::int16_t* samples, std::size_t count)
{
    if (count == 0)
        return;
    const VocCodec codec = s.reader.decoder.codec;
    const bool eight = codec == VocCodec::pcm_u8 || is_adpcm8(codec);
    if (s.holds != Holds::pcm)
        open_sound_block(s, eight ? 8 : 16);
    s.holds = Holds::pcm;
    std::uint8_t bytes[8];
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(samples[i]);
        if (eight) {
            bytes[n++] = static_cast<std::uint8_t>((v >> 8) ^ 0x80);
        } else {
            bytes[n++] = static_cast<std::uint8_t>(v);
            bytes[n++] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    out_data(s.out, bytes, n);
}

// The frames of one decoded byte that lie inside the cut, written as PCM.
void write_cut_frames(EditState& s, const std::int16_t* samples, std::int64_t first, int frames)
{
    const Clock& c = s.clock;
    const VocDecoder& d = s.reader.decoder;
    s.in_sync = false;
    const std::int64_t begin = std::max(first, c.from) - first;
    std::int64_t end = std::min(first + frames, c.to) - first;
    if (end <= begin)
        return;
    // Mono ADPCM whose step is back at 0 goes on as a new ADPCM block: the block's plain first
    // sample is the last frame decoded, and its codes then decode as the input's do.
    const bool resume = is_adpcm8(d.codec) && d.channels == 1 && d.adpcm.step == 0 && end == frames;
    if (resume)
        --end;
    write_pcm(s, samples + begin * d.channels, static_cast<std::size_t>((end - begin) * d.channels));
    if (resume) {
        open_sound_block(s, 0);
        out_data(s.out, &d.adpcm.sample, 1);
        s.in_sync = true;
        s.holds = Holds::input;
    }
}

// One piece of the current sound data; answers the bytes it took.
std::size_t trim_data(VocEdit& job, std::size_t budget)
{
    EditState& s = *job.state;
    VocReader& r = s.reader;
    VocDecoder& d = r.decoder;
    Clock& c = s.clock;
    if (is_stateless(d.codec) && at_fresh_start(d) && c.frames < c.from) {
        // Whole frames before the cut, which depend on nothing before them: passed over unread.
        const std::size_t frame_size = static_cast<std::size_t>(d.channels) * (d.codec == VocCodec::pcm_s16 ? 2 : 1);
        const auto frames = std::min<std::uint64_t>(static_cast<std::uint64_t>(c.from - c.frames), r.data_left / frame_size);
        if (frames > 0) {
            const std::size_t n = voc_skip_data(r, static_cast<std::size_t>(frames) * frame_size);
            c.frames += static_cast<std::int64_t>(n / frame_size);
            r.sound_since_repeat = r.sound_since_repeat || n >= frame_size;
            return std::max<std::size_t>(n, 1);
        }
    }
    const std::size_t n = voc_read_data(r, s.bytes.data(), std::min(budget, s.bytes.size()));
    const std::uint8_t* bytes = s.bytes.data();
    const int channels = d.channels;
    constexpr int most_frames = 4; // of one byte
    std::int16_t samples[4];
    std::size_t i = 0;
    while (i < n && !s.cut_done) {
        if (c.frames >= c.to) {
            s.cut_done = true;
            break;
        }
        const std::size_t at = i;
        const std::int64_t frames_before = c.frames;
        if (is_stateless(d.codec) && at_fresh_start(d)) {
            // Whole frames of samples that depend on nothing before them.
            const std::size_t frame_size = static_cast<std::size_t>(channels) * (d.codec == VocCodec::pcm_s16 ? 2 : 1);
            const auto whole = static_cast<std::int64_t>((n - i) / frame_size);
            if (whole > 0) {
                const bool before = c.frames < c.from;
                const std::int64_t k = std::min(whole, (before ? c.from : c.to) - c.frames);
                if (!before)
                    copy_bytes(s, bytes + i, static_cast<std::size_t>(k) * frame_size);
                i += static_cast<std::size_t>(k) * frame_size;
                c.frames += k;
            }
        } else if (c.frames + most_frames < c.from || (s.in_sync && s.holds == Holds::input)) {
            // Before the cut, or inside it with the output keeping pace: decoded only to follow
            // the input, up to where a byte could reach a cut.
            // Each byte completes at most most_frames frames: a run of bytes that cannot reach
            // the limit is decoded at once.
            const bool before = c.frames < c.from;
            const std::int64_t limit = before ? c.from - most_frames - 1 : c.to - most_frames;
            while (i < n && c.frames <= limit) {
                const std::int64_t safe = (limit - c.frames) / most_frames + 1;
                const std::size_t run = std::min<std::size_t>(n - i, static_cast<std::size_t>(safe));
                c.frames += static_cast<std::int64_t>(voc_decode_over(d, bytes + i, run));
                i += run;
            }
            if (!before)
                out_data(s.out, bytes + at, i - at);
        }
        if (i == at) {
            // One byte near a cut, or where the output does not keep pace.
            const VocDecoder was = d;
            const int frames = voc_decode_byte(d, bytes[i], samples) / channels;
            const std::int64_t first = c.frames;
            const std::int64_t next = first + frames;
            const bool waiting = d.frame_fill > 0 || d.low_byte >= 0; // a frame begun, for the next byte
            if (next > c.from || (next == c.from && waiting)) {
                if (first >= c.from && next <= c.to && (s.in_sync || at_fresh_start(was)))
                    copy_bytes(s, bytes + i, 1);
                else
                    write_cut_frames(s, samples, first, frames);
            }
            c.frames = next;
            ++i;
        }
        if (c.frames > frames_before)
            r.sound_since_repeat = true;
    }
    return n == 0 ? 1 : n;
}

void trim_silence(VocEdit& job)
{
    EditState& s = *job.state;
    VocReader& r = s.reader;
    Clock& c = s.clock;
    const std::int64_t frames = r.silence_left;
    r.silence_left = 0;
    r.sound_since_repeat = true;
    clock_rate(c, r.silence_rate, job.from, job.to);
    if (c.frames >= c.to) {
        s.cut_done = true;
        return;
    }
    const std::int64_t begin = std::clamp<std::int64_t>(c.from - c.frames, 0, frames);
    const std::int64_t end = std::clamp<std::int64_t>(c.to - c.frames, 0, frames);
    if (end > begin) {
        const auto count = static_cast<std::uint32_t>(end - begin - 1);
        out_block(s.out, 3, {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8), r.silence_tc});
        s.holds = Holds::nothing;
    }
    c.frames += frames;
}

// Where the reader stands lies inside the cut (markers and texts at the cut's ends included).
bool inside_cut(const VocEdit& job)
{
    const Clock& c = job.state->clock;
    return c.rate == 0 ? job.from <= 0 : c.frames >= c.from && c.frames <= c.to;
}

// A text block, a piece at a time: one that comes before the cut's end is kept.
std::size_t trim_text(VocEdit& job, std::size_t budget)
{
    EditState& s = *job.state;
    VocReader& r = s.reader;
    if (!s.in_text) {
        s.in_text = true;
        const bool first_pass = r.offset > s.last_text;
        s.last_text = std::max(s.last_text, r.offset);
        const Clock& c = s.clock;
        s.text_kept = first_pass && (c.rate == 0 || c.frames <= c.to);
        if (s.text_kept) {
            out_open_block(s.out, 5, nullptr, 0);
            s.holds = Holds::nothing;
        }
    }
    const std::size_t n = voc_read_data(r, s.bytes.data(), std::min(budget, s.bytes.size()));
    if (s.text_kept)
        out_data(s.out, s.bytes.data(), n);
    if (r.data_left == 0) {
        s.in_text = false;
        if (s.text_kept)
            out_close_block(s.out);
    }
    return std::max<std::size_t>(n, 1);
}

// Works through the input for a while; true when the cut has been written.
bool trim_some(VocEdit& job)
{
    EditState& s = *job.state;
    VocReader& r = s.reader;
    for (std::size_t budget = step_budget; budget > 0 && s.out.error == EditError::none;) {
        if (s.cut_done)
            return true;
        if (r.data_left > 0) {
            budget -= std::min(budget, s.in_text ? trim_text(job, budget) : trim_data(job, budget));
            continue;
        }
        std::int32_t marker = -1;
        switch (voc_next_block(r, marker)) {
        case VocBlock::end: return true;
        case VocBlock::sound:
            clock_rate(s.clock, r.rate, job.from, job.to);
            if (r.data_starts) { // the input's decoder starts afresh; the output's goes on
                out_close_block(s.out);
                s.holds = Holds::nothing;
                s.in_sync = false;
            }
            break;
        case VocBlock::silence: trim_silence(job); break;
        case VocBlock::marker:
            if (inside_cut(job)) {
                out_block(s.out, 4, {static_cast<std::uint8_t>(marker), static_cast<std::uint8_t>(marker >> 8)});
                s.holds = Holds::nothing;
            }
            break;
        case VocBlock::text: trim_text(job, 0); break;
        }
        budget -= std::min<std::size_t>(budget, 4);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Measuring: the frames counted as playback would decode them, without decoding them.

bool measure_some(EditState& s)
{
    VocReader& r = s.reader;
    Clock& c = s.clock;
    for (std::size_t budget = step_budget; budget > 0;) {
        if (r.data_left > 0) {
            const std::size_t n = voc_skip_data(r, budget);
            const auto frames = static_cast<std::int64_t>(voc_count_frames(r.decoder, n));
            c.frames += frames;
            r.sound_since_repeat = r.sound_since_repeat || frames > 0;
            budget -= std::min(budget, std::max<std::size_t>(n, 1));
            continue;
        }
        std::int32_t marker = -1;
        switch (voc_next_block(r, marker)) {
        case VocBlock::end: return true;
        case VocBlock::sound: clock_rate(c, r.rate, 0, edit_end); break;
        case VocBlock::silence:
            clock_rate(c, r.silence_rate, 0, edit_end);
            c.frames += r.silence_left;
            r.silence_left = 0;
            r.sound_since_repeat = true;
            break;
        case VocBlock::marker:
        case VocBlock::text: break;
        }
        budget -= std::min<std::size_t>(budget, 4);
    }
    return false;
}

// Starts measuring what was written, read back from the output itself.
void measure_output(VocEdit& job)
{
    EditState& s = *job.state;
    s.clock = Clock{};
    const ByteStream stream = s.out.stream;
    if (stream.seek(stream.context, 0) != 0 || voc_open(s.reader, stream) != VocOpen::ok) {
        finish(job, EditError::write_output, job.output);
        return;
    }
    s.reader.length = s.out.buffered_at;
    s.reader.endless_once = true;
    s.phase = Phase::measure_output;
}

void start(VocEdit& job, Kind kind, const EditFiles& files, std::vector<std::string> inputs)
{
    job.files = files;
    job.inputs = std::move(inputs);
    job.error = EditError::none;
    job.error_file.clear();
    job.seconds = 0;
    job.state = std::make_shared<EditState>();
    job.state->kind = kind;
}

} // namespace

void voc_join_start(VocEdit& job, const EditFiles& files, std::vector<std::string> inputs, std::string output)
{
    job.output = std::move(output);
    start(job, Kind::join, files, std::move(inputs));
}

void voc_trim_start(VocEdit& job, const EditFiles& files, std::string input, std::string output, double from,
                    double to)
{
    job.output = std::move(output);
    job.from = from;
    job.to = to;
    start(job, Kind::trim, files, {std::move(input)});
}

void voc_trim_into(VocEdit& job, const EditFiles& files, std::string input, ByteStream scratch, double from,
                   double to)
{
    job.scratch = scratch;
    voc_trim_start(job, files, std::move(input), "", from, to);
}

void voc_measure_start(VocEdit& job, const EditFiles& files, std::string input)
{
    job.output.clear();
    start(job, Kind::measure, files, {std::move(input)});
}

bool voc_edit_step(VocEdit& job)
{
    if (!job.state)
        return false;
    EditState& s = *job.state;
    switch (s.phase) {
    case Phase::check:
        if (!check(job))
            return false;
        s.phase = Phase::work;
        if (s.kind != Kind::join && !open_input(job, job.inputs[0]))
            return false;
        s.reader.keep_texts = s.kind == Kind::trim;
        s.reader.endless_once = true;
        return true;
    case Phase::work: {
        bool done = false;
        switch (s.kind) {
        case Kind::join: done = join_some(job); break;
        case Kind::trim: done = trim_some(job); break;
        case Kind::measure: done = measure_some(s); break;
        }
        if (s.phase == Phase::done)
            return false;
        if (s.out.error != EditError::none) {
            finish(job, s.out.error, job.output);
            return false;
        }
        if (s.reader.failed) {
            finish(job, EditError::read_input, job.inputs[0]);
            return false;
        }
        if (!done)
            return true;
        if (s.kind == Kind::measure) {
            job.seconds = clock_seconds(s.clock);
            finish(job, EditError::none);
            return false;
        }
        close_input(s, job.files);
        out_finish(s.out);
        if (s.out.error != EditError::none) {
            finish(job, s.out.error, job.output);
            return false;
        }
        measure_output(job);
        return s.phase != Phase::done;
    }
    case Phase::measure_output:
        if (!measure_some(s))
            return true;
        if (s.reader.failed) {
            finish(job, EditError::write_output, job.output);
            return false;
        }
        job.seconds = clock_seconds(s.clock);
        finish(job, EditError::none);
        return false;
    case Phase::done: return false;
    }
    return false;
}

double voc_edit_progress(const VocEdit& job)
{
    if (!job.state)
        return 0;
    const EditState& s = *job.state;
    switch (s.phase) {
    case Phase::check: return 0;
    case Phase::done: return 1;
    case Phase::measure_output: return 0.99;
    case Phase::work: break;
    }
    if (s.kind == Kind::trim && job.to != edit_end && job.to > 0)
        return std::clamp(clock_seconds(s.clock) / job.to, 0.0, 0.99);
    if (s.inputs_length <= 0)
        return 0;
    const double done = static_cast<double>(s.inputs_done + (s.input_open ? s.reader.offset : 0));
    return std::clamp(done / static_cast<double>(s.inputs_length), 0.0, 0.99);
}

void voc_edit_stop(VocEdit& job)
{
    if (job.state && job.state->phase != Phase::done)
        finish(job, EditError::stopped);
}

EditError voc_edit_run(VocEdit& job)
{
    while (voc_edit_step(job)) {
    }
    return job.error;
}

} // namespace pc::card
