#include "sound/voc_edit_work.h"

// Trimming a voice file. The reader walks the input as playback would (repeats included); the
// clock says where each frame stands. Bytes inside the cut are copied as they are, in a block
// announced as the input's was, while the output keeps pace with the input: both would decode the
// next byte alike. Where it cannot (a cut inside an ADPCM block, half a byte's codes), the frames
// are written as PCM of the input's rate and channels.

namespace sound::editing {

namespace {

bool is_stateless(VocCodec c)
{
    return c == VocCodec::pcm_u8 || c == VocCodec::alaw || c == VocCodec::mulaw || c == VocCodec::pcm_s16;
}

// True when new sound data of the decoder's codec would start just where the decoder stands.
bool at_fresh_start(const VocDecoder& d)
{
    if (d.frame_fill != 0 || d.low_byte >= 0)
        return false;
    if (voc_is_adpcm8(d.codec))
        return d.need_reference;
    if (d.codec == VocCodec::adpcm16) {
        const auto initial = [](const Adpcm16State& a) {
            return a.predictor == Adpcm16State{}.predictor && a.step == Adpcm16State{}.step;
        };
        return initial(d.adpcm16[0]) && initial(d.adpcm16[1]);
    }
    return true;
}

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
    const bool eight = codec == VocCodec::pcm_u8 || voc_is_adpcm8(codec);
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
    const bool resume = voc_is_adpcm8(d.codec) && d.channels == 1 && d.adpcm.step == 0 && end == frames;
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
        const auto frames =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(c.from - c.frames), r.data_left / frame_size);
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

} // namespace

bool trim_some(VocEdit& job)
{
    EditState& s = *job.state;
    VocReader& r = s.reader;
    for (std::size_t budget = edit_step_budget; budget > 0 && s.out.error == 0;) {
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

} // namespace sound::editing
