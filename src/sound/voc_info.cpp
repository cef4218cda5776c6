#include "sound/voc_info.h"

#include <algorithm>
#include <cstring>

namespace sound {

namespace {

constexpr std::size_t jump_read = 512; // a block's head and fields, and the next few small blocks
constexpr std::int64_t near_jump = 4096; // blocks closer than this are read through

// Reads the file into the window from `at` on; false at its end or on a failure. After a long
// jump over sound data only the next block's head is wanted, so less is read. The walk only goes
// forward: a stream that cannot seek is read through.
bool fill(VocInfo& v, std::int64_t at)
{
    if (v.failed || (v.length >= 0 && at >= v.length))
        return false;
    const bool jump = at - (v.window_at + static_cast<std::int64_t>(v.window_len)) > near_jump;
    const auto wanted = static_cast<std::uint32_t>(jump ? jump_read : v.window.size());
    std::int64_t n = 0;
    if (v.in.read_at && v.length >= 0) {
        n = v.in.read_at(v.in.context, v.window.data(), wanted, at);
    } else {
        if (at != v.stream_at) {
            if (at < v.stream_at) {
                v.failed = true;
                return false;
            }
            if (v.length >= 0 && v.in.seek) {
                if (v.in.seek(v.in.context, at) != at) {
                    v.failed = true;
                    return false;
                }
                v.stream_at = at;
            }
            while (v.stream_at < at) {
                const auto skip = static_cast<std::uint32_t>(std::min<std::int64_t>(at - v.stream_at, v.window.size()));
                const std::int64_t skipped = v.in.read(v.in.context, v.window.data(), skip);
                v.window_len = 0;
                if (skipped <= 0) {
                    v.failed = skipped < 0;
                    return false;
                }
                v.stream_at += skipped;
            }
        }
        n = v.in.read(v.in.context, v.window.data(), wanted);
        v.stream_at += std::max<std::int64_t>(n, 0);
    }
    if (n <= 0) { // the window keeps what it held
        v.failed = n < 0;
        return false;
    }
    v.window_at = at;
    v.window_len = static_cast<std::size_t>(n);
    return true;
}

// Up to `count` bytes of the file from `offset`: fewer at its end.
std::size_t read_at(VocInfo& v, std::int64_t offset, std::uint8_t* to, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        if (at >= v.window_at && at < v.window_at + static_cast<std::int64_t>(v.window_len)) {
            const auto from = static_cast<std::size_t>(at - v.window_at);
            const std::size_t n = std::min(count - done, v.window_len - from);
            std::memcpy(to + done, v.window.data() + from, n);
            done += n;
        } else if (!fill(v, at)) {
            break;
        }
    }
    return done;
}

// How many of `count` bytes from `offset` the file holds.
std::uint64_t present(VocInfo& v, std::int64_t offset, std::uint64_t count)
{
    if (v.length >= 0)
        return std::min(count, static_cast<std::uint64_t>(std::max<std::int64_t>(v.length - offset, 0)));
    std::uint64_t done = 0; // a stream of unknown length: read through
    while (done < count) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        if (!(at >= v.window_at && at < v.window_at + static_cast<std::int64_t>(v.window_len)) && !fill(v, at))
            break;
        done += std::min<std::uint64_t>(count - done, static_cast<std::uint64_t>(v.window_at + static_cast<std::int64_t>(v.window_len) - at));
    }
    return done;
}

// The fixed fields a block of a type starts with.
std::uint32_t fields_of(std::uint8_t type)
{
    switch (type) {
    case 1:
    case 4:
    case 6: return 2;
    case 3: return 3;
    case 8: return 4;
    case 9: return 12;
    default: return 0;
    }
}

void stop(VocInfo& v, VocEnd end, std::int64_t offset)
{
    v.end = end;
    v.end_offset = offset;
    if (end == VocEnd::terminator || end == VocEnd::not_a_block) {
        const std::int64_t from = end == VocEnd::terminator ? offset + 1 : offset;
        v.after_end = static_cast<std::int64_t>(present(v, from, UINT64_MAX));
    }
    if (v.failed)
        v.end = VocEnd::read_error;
}

// Sound, silence: one pass of the open repeated section, or played once.
void count_seconds(VocInfo& v, double seconds)
{
    (v.repeating ? v.section : v.played) += seconds;
}

// Sound data of `bytes` bytes present, starting new sound (type 1 or 9) or going on (type 2),
// counted as the player decodes it.
void sound_data(VocInfo& v, VocBlockInfo& b, std::uint64_t bytes, bool starts)
{
    if (starts) {
        const std::uint32_t rate = voc_play_rate(b.codec, b.rate, b.channels);
        if (rate == 0) {
            v.decoder.codec = VocCodec::unsupported;
            return;
        }
        b.rate = v.rate = rate;
        voc_decoder_start(v.decoder, b.codec, b.channels);
        v.codecs = static_cast<std::uint16_t>(v.codecs | 1u << static_cast<unsigned>(b.codec));
    } else {
        if (v.decoder.codec == VocCodec::unsupported || v.rate == 0)
            return;
        b.codec = v.decoder.codec;
        b.channels = v.decoder.channels;
        b.rate = v.rate;
    }
    b.played = true;
    b.samples = voc_count_frames(v.decoder, bytes);
    b.seconds = static_cast<double>(b.samples) / b.rate;
    count_seconds(v, b.seconds);
}

// What a block does, from its fields (`f`, all present) and the `bytes` of it after them that
// the file holds; as the player takes it.
void take_block(VocInfo& v, VocBlockInfo& b, const std::uint8_t* f, std::uint64_t bytes)
{
    switch (b.type) {
    case 1:
        b.value = f[1];
        if (v.extended) {
            b.extended = true;
            b.codec = voc_codec_of_pack(v.extended_pack);
            b.rate = v.extended_rate;
            b.channels = v.extended_channels;
            v.extended = false;
        } else {
            b.codec = voc_codec_of_pack(f[1]);
            b.rate = voc_rate_from_tc(f[0]);
            b.channels = 1;
        }
        sound_data(v, b, bytes, true);
        break;
    case 2: sound_data(v, b, bytes, false); break;
    case 3:
        b.samples = voc_le(f, 2) + 1u;
        b.rate = voc_rate_from_tc(f[2]);
        b.channels = 1;
        b.seconds = static_cast<double>(b.samples) / b.rate;
        count_seconds(v, b.seconds);
        break;
    case 4: b.value = voc_le(f, 2); break;
    case 6:
        b.value = voc_le(f, 2);
        v.played += v.section; // a section left open by a new one has played once
        v.section = 0;
        v.repeating = true;
        v.repeat_count = static_cast<std::uint16_t>(b.value);
        break;
    case 7:
        if (v.repeating) {
            const bool endless = v.repeat_count == 0xFFFF;
            v.played += v.section * (endless ? 1 : v.repeat_count + 1.0);
            v.endless = v.endless || endless;
            v.repeats = v.repeats || (!endless && v.repeat_count > 0);
            v.section = 0;
            v.repeating = false;
        }
        break;
    case 8:
        b.value = f[2];
        b.codec = voc_codec_of_pack(f[2]);
        b.channels = f[3] ? 2 : 1;
        b.rate = voc_extended_rate(static_cast<std::uint16_t>(voc_le(f, 2)), b.channels);
        v.extended = true;
        v.extended_pack = f[2];
        v.extended_channels = b.channels;
        v.extended_rate = b.rate;
        break;
    case 9:
        b.value = voc_le(f + 6, 2);
        b.codec = voc_codec_of_word(static_cast<std::uint16_t>(b.value));
        b.rate = voc_le(f, 4);
        b.channels = f[5];
        sound_data(v, b, bytes, true);
        break;
    default: break;
    }
}

} // namespace

VocOpen voc_info_open(VocInfo& info, ByteStream in, std::int64_t length)
{
    info = VocInfo{};
    info.in = in;
    info.length = length;
    std::uint8_t header[voc_header_size];
    if (read_at(info, 0, header, voc_header_size) < voc_header_size)
        return info.failed ? VocOpen::read_error : VocOpen::not_voice;
    if (!voc_header_ok(header))
        return VocOpen::not_voice;
    info.first_block = static_cast<std::uint16_t>(voc_le(header + 20, 2));
    info.version = static_cast<std::uint16_t>(voc_le(header + 22, 2));
    info.check = static_cast<std::uint16_t>(voc_le(header + 24, 2));
    info.offset = info.first_block;
    return VocOpen::ok;
}

bool voc_info_next(VocInfo& v, VocBlockInfo& b)
{
    if (v.end != VocEnd::none)
        return false;
    b = VocBlockInfo{};
    b.offset = v.offset;
    std::uint8_t head[16];
    if (read_at(v, v.offset, head, 1) < 1) {
        stop(v, VocEnd::end_of_file, v.offset);
        return false;
    }
    b.type = head[0];
    if (b.type == 0) {
        stop(v, VocEnd::terminator, v.offset);
        return true;
    }
    if (b.type > 9) {
        v.end_type = b.type;
        stop(v, VocEnd::not_a_block, v.offset);
        return false;
    }
    if (read_at(v, v.offset + 1, head + 1, 3) < 3) {
        stop(v, VocEnd::cut_header, v.offset);
        return false;
    }
    b.length = voc_le(head + 1, 3);
    const std::int64_t data_at = v.offset + 4;
    v.offset = data_at + b.length;
    const std::uint32_t fields = fields_of(b.type);
    const std::size_t got = read_at(v, data_at, head + 4, std::min(fields, b.length));
    std::uint64_t held = 0;
    if (b.type == 5) { // read as it stands: a stream of unknown length is not read twice
        b.text.resize(b.length);
        held = read_at(v, data_at, reinterpret_cast<std::uint8_t*>(b.text.data()), b.length);
        b.text.resize(std::min<std::size_t>(held, b.text.find('\0')));
    } else {
        held = present(v, data_at, b.length);
    }
    b.missing = static_cast<std::uint32_t>(b.length - held);
    if (b.length < fields)
        b.too_short = true;
    else if (got == fields) // else the player cannot read the fields and stops here
        take_block(v, b, head + 4, held - fields);
    if (v.failed)
        stop(v, VocEnd::read_error, b.offset);
    else if (b.missing > 0)
        stop(v, VocEnd::cut_off, b.offset);
    return true;
}

double voc_info_seconds(const VocInfo& info) { return info.played + info.section; }

} // namespace sound
