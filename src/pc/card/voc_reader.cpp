/*
 * Decodes a voice file piece by piece, on demand. After voc_open has reset the reader and checked
 * the header, voc_read uses up pending silence or sound data and asks next_block for more only
 * when both counts are zero. next_block walks the block headers, seeks back for repeats, and
 * either sets one of those counts or hands over a marker; decode_byte then turns data bytes into
 * samples. Parsing and decoding draw on one shared buffer, with offset kept in step. Since the
 * state between calls lives in VocReader, a piece can stop in mid-block and the next call resumes
 * there.
 */
#include "pc/card/voc_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pc::card {

namespace {

constexpr char signature[] = "Creative Voice File\x1A";
constexpr std::size_t header_size = 26;
constexpr std::uint32_t highest_rate = 1'000'000;

// Called only when the buffer is used up. at_end blocks further reads after an end or an error
// until seek_to clears it; failed tells an error from a plain end.
bool fill(VocReader& r)
{
    if (r.at_end)
        return false;
    const std::int64_t n = r.in.read(r.in.context, r.buffer.data(), r.buffer.size());
    if (n <= 0) {
        r.at_end = true;
        r.failed = r.failed || n < 0;
        return false;
    }
    r.buffer_pos = 0;
    r.buffer_len = static_cast<std::size_t>(n);
    return true;
}

// The next byte of the file, or -1 at its end.
int next_byte(VocReader& r)
{
    if (r.buffer_pos == r.buffer_len && !fill(r))
        return -1;
    ++r.offset;
    return r.buffer[r.buffer_pos++];
}

bool read_bytes(VocReader& r, std::uint8_t* to, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const int b = next_byte(r);
        if (b < 0)
            return false;
        to[i] = static_cast<std::uint8_t>(b);
    }
    return true;
}

// Skips by reading and dropping the data, so only the jump back of a repeat needs a stream that
// can seek.
bool skip_bytes(VocReader& r, std::uint64_t count)
{
    while (count > 0) {
        if (r.buffer_pos == r.buffer_len && !fill(r))
            return false;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, r.buffer_len - r.buffer_pos));
        r.buffer_pos += n;
        r.offset += static_cast<std::int64_t>(n);
        count -= n;
    }
    return true;
}

bool seek_to(VocReader& r, std::int64_t offset)
{
    if (!r.in.seek || r.in.seek(r.in.context, offset) != offset) {
        r.failed = true;
        return false;
    }
    // Emptying the buffer makes the next byte come from the new place. at_end must be cleared too,
    // because the end of the file may already have been met when a section is repeated.
    r.offset = offset;
    r.buffer_pos = r.buffer_len = 0;
    r.at_end = false;
    return true;
}

// Takes 1 to 4 bytes, lowest first: 0x10 0x27 gives 0x2710, or 10000.
std::uint32_t le(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

VocCodec codec_from_pack(std::uint8_t pack)
{
    switch (pack) {
    case 0: return VocCodec::pcm_u8;
    case 1: return VocCodec::adpcm4;
    case 2: return VocCodec::adpcm26;
    case 3: return VocCodec::adpcm2;
    default: return VocCodec::unsupported;
    }
}

// Codes of a type-9 block; 0 to 3 mean the same as in the pack byte above.
VocCodec codec_from_word(std::uint16_t codec)
{
    switch (codec) {
    case 0: return VocCodec::pcm_u8;
    case 1: return VocCodec::adpcm4;
    case 2: return VocCodec::adpcm26;
    case 3: return VocCodec::adpcm2;
    case 4: return VocCodec::pcm_s16;
    case 6: return VocCodec::alaw;
    case 7: return VocCodec::mulaw;
    case 0x200: return VocCodec::adpcm16;
    default: return VocCodec::unsupported;
    }
}

// Starts new sound data of `length` bytes; data that cannot be played is skipped, never guessed at.
void start_sound(VocReader& r, std::uint32_t length, VocCodec codec, std::uint32_t rate, std::uint32_t channels)
{
    // data_left is 0 on entry and stays so on this path, which sends next_block on to the next
    // header. The unsupported codec also makes type-2 blocks that follow get skipped rather than
    // decoded with older settings.
    if (codec == VocCodec::unsupported || rate == 0 || channels == 0 || channels > 2) {
        if (!skip_bytes(r, length))
            r.finished = true;
        r.codec = VocCodec::unsupported;
        return;
    }
    r.codec = codec;
    r.rate = std::min(rate, highest_rate);
    r.channels = static_cast<std::uint8_t>(channels);
    r.data_left = length;
    // Decoder state is reset only at new sound, so a type-2 block carries on with the same ADPCM
    // state, half sample and part frame. frame_fill must return to 0 here: one sample left over
    // from stereo would make the first mono sample count as 2, miss the test against 1 channel and
    // run past the end of frame.
    r.need_reference = voc_is_adpcm8(codec);
    r.adpcm = AdpcmState{};
    r.adpcm16 = {};
    r.low_byte = -1;
    r.frame_fill = 0;
}

// Silence is reported as sound too; voc_read tells them apart by which count is set.
enum class Next { sound, marker, end };

// Reads block headers until sound data, silence, a marker or the end.
Next next_block(VocReader& r, std::int32_t& marker)
{
    for (;;) {
        if (r.finished)
            return Next::end;
        const int type = next_byte(r);
        if (type <= 0 || type > 9) {
            // The terminator, the end of the data, or bytes that are no block at all.
            r.finished = true;
            return Next::end;
        }
        std::uint8_t head[12];
        if (!read_bytes(r, head, 3)) {
            r.finished = true;
            return Next::end;
        }
        std::uint32_t length = le(head, 3);
        // Reads the block's fixed fields; a block too short for them is skipped.
        auto fields = [&](std::size_t count) {
            if (length < count) {
                if (!skip_bytes(r, length))
                    r.finished = true;
                return false;
            }
            if (!read_bytes(r, head, count)) {
                r.finished = true;
                return false;
            }
            // From here length is what remains of the block: a type-1 block of 1002 bytes holds
            // 1000 bytes of sound.
            length -= static_cast<std::uint32_t>(count);
            return true;
        };
        switch (type) {
        case 1:
            if (fields(2)) {
                // Settings from a type-8 block override both bytes just read, for this one block.
                if (r.extended) {
                    start_sound(r, length, codec_from_pack(r.extended_pack), r.extended_rate, r.extended_channels);
                    r.extended = false;
                } else {
                    start_sound(r, length, codec_from_pack(head[1]), voc_rate_from_tc(head[0]), 1);
                }
                if (r.data_left > 0)
                    return Next::sound;
            }
            break;
        case 2:
            // Continues the last sound block with its codec, rate and channels, even if silence or
            // a marker came between.
            if (r.codec != VocCodec::unsupported && r.rate != 0) {
                r.data_left = length;
                if (length > 0)
                    return Next::sound;
            } else if (!skip_bytes(r, length)) {
                r.finished = true;
            }
            break;
        case 3:
            if (fields(3)) {
                // The result can be ignored: if the data ends here, at_end stays set and the next
                // header read finishes the voice, after the silence has been played.
                skip_bytes(r, length);
                // The file stores one less than the length, so 0 gives 1 sample and 65535 gives
                // 65536.
                r.silence_left = le(head, 2) + 1;
                r.silence_rate = voc_rate_from_tc(head[2]);
                return Next::sound;
            }
            break;
        case 4:
            if (fields(2)) {
                skip_bytes(r, length);
                marker = static_cast<std::int32_t>(le(head, 2));
                return Next::marker;
            }
            break;
        case 5:
            if (!skip_bytes(r, length))
                r.finished = true;
            break;
        case 6:
            if (fields(2)) {
                skip_bytes(r, length);
                r.repeating = true;
                r.repeats_left = static_cast<std::uint16_t>(le(head, 2));
                // Lies behind this block, so a jump back does not read the count again. Sections
                // do not nest: another type-6 block replaces the open one.
                r.repeat_start = r.offset;
                r.sound_since_repeat = false;
            }
            break;
        case 7:
            skip_bytes(r, length);
            if (r.repeating) {
                // The count is of extra passes. With 2, the first end leaves 1 and goes back, the
                // second leaves 0 and goes back, and the third goes on: three passes in all.
                const bool endless = r.repeats_left == 0xFFFF;
                // A section that made no sound would repeat without end and without output.
                if ((endless && (r.endless_once || !r.sound_since_repeat)) || (!endless && r.repeats_left == 0)) {
                    r.repeating = false;
                } else {
                    if (!endless)
                        --r.repeats_left;
                    r.sound_since_repeat = false;
                    if (!seek_to(r, r.repeat_start)) {
                        r.finished = true;
                        return Next::end;
                    }
                }
            }
            break;
        case 8:
            if (fields(4)) {
                skip_bytes(r, length);
                // Between 1 and 65536, so the division below never meets zero. A stereo word of
                // 59731 gives 5805, and 256000000 / 11610 rounds to 22050, where plain truncation
                // would give 22049.
                const std::uint32_t divisor = 65536 - le(head, 2);
                const std::uint32_t channels = head[3] ? 2 : 1;
                r.extended = true;
                r.extended_pack = head[2];
                r.extended_channels = static_cast<std::uint8_t>(channels);
                const std::uint64_t per_second = std::uint64_t{channels} * divisor;
                r.extended_rate = static_cast<std::uint32_t>((256'000'000ull + per_second / 2) / per_second);
            }
            break;
        case 9:
            if (fields(12)) {
                // The rate is stored directly, not as a time constant. Bytes 4 and 8 to 11 are
                // read but not used.
                start_sound(r, length, codec_from_word(static_cast<std::uint16_t>(le(head + 6, 2))), le(head, 4), head[5]);
                if (r.data_left > 0)
                    return Next::sound;
            }
            break;
        }
    }
}

// Decodes the next byte (two for 16-bit PCM) of sound data into samples; returns their count.
int decode_byte(VocReader& r, std::int16_t* samples)
{
    const int b = next_byte(r);
    if (b < 0) {
        // Data cut short: zeroing data_left stops the loop in voc_read, which still returns the
        // whole frames it has.
        r.finished = true;
        r.data_left = 0;
        return 0;
    }
    --r.data_left;
    const auto byte = static_cast<std::uint8_t>(b);
    switch (r.codec) {
    case VocCodec::pcm_u8: samples[0] = u8_to_linear(byte); return 1;
    case VocCodec::alaw: samples[0] = alaw_to_linear(byte); return 1;
    case VocCodec::mulaw: samples[0] = mulaw_to_linear(byte); return 1;
    case VocCodec::pcm_s16:
        // The low byte comes first and waits, even across blocks: 0x34 then 0x12 gives 0x1234.
        if (r.low_byte < 0) {
            r.low_byte = byte;
            return 0;
        }
        samples[0] = static_cast<std::int16_t>(static_cast<std::uint16_t>(r.low_byte | (byte << 8)));
        r.low_byte = -1;
        return 1;
    case VocCodec::adpcm16:
        // The high four bits come first. In stereo they belong to the first channel and each
        // channel has its own state; in mono both codes run through one state in turn.
        if (r.channels == 2) {
            samples[0] = adpcm16_decode(r.adpcm16[0], byte >> 4);
            samples[1] = adpcm16_decode(r.adpcm16[1], byte & 0x0F);
        } else {
            samples[0] = adpcm16_decode(r.adpcm16[0], byte >> 4);
            samples[1] = adpcm16_decode(r.adpcm16[0], byte & 0x0F);
        }
        return 2;
    case VocCodec::adpcm4:
    case VocCodec::adpcm26:
    case VocCodec::adpcm2: {
        // The first byte is a plain sample and the value the following codes build on.
        if (r.need_reference) {
            r.need_reference = false;
            r.adpcm.sample = byte;
            r.adpcm.step = 0;
            samples[0] = u8_to_linear(byte);
            return 1;
        }
        const AdpcmPack pack = voc_adpcm_pack(r.codec);
        const int codes = adpcm_codes_per_byte(pack);
        for (int i = 0; i < codes; ++i)
            samples[i] = u8_to_linear(adpcm_decode(r.adpcm, pack, adpcm_code(pack, byte, i)));
        return codes;
    }
    case VocCodec::unsupported: break;
    }
    return 0;
}

} // namespace

bool voc_is_adpcm8(VocCodec c) { return c == VocCodec::adpcm4 || c == VocCodec::adpcm26 || c == VocCodec::adpcm2; }

// Meant for codecs that pass voc_is_adpcm8; any other would come out as two_bit.
AdpcmPack voc_adpcm_pack(VocCodec c)
{
    return c == VocCodec::adpcm4 ? AdpcmPack::four_bit : c == VocCodec::adpcm26 ? AdpcmPack::two_six_bit : AdpcmPack::two_bit;
}

// The divisor is 1 to 256, never zero: 165 gives 1000000 / 91 = 10989.
std::uint32_t voc_rate_from_tc(std::uint8_t tc) { return 1'000'000u / (256u - tc); }

std::uint8_t voc_tc_from_rate(std::uint32_t rate)
{
    // Rounds to the nearest period, so 11025 gives 91 and the constant 165, which reads back as
    // 10989. The floor of 3922 keeps a rate of 0 from dividing by zero.
    const long period = std::lround(1'000'000.0 / std::max<std::uint32_t>(rate, 3922));
    return static_cast<std::uint8_t>(256 - std::clamp(period, 1L, 255L));
}

VocOpen voc_open(VocReader& reader, ByteStream in)
{
    // This also clears endless_once, so a caller must set it after opening.
    reader = VocReader{};
    reader.in = in;
    std::uint8_t header[header_size];
    for (std::size_t i = 0; i < header_size; ++i) {
        const int b = next_byte(reader);
        if (b < 0)
            return reader.failed ? VocOpen::read_error : VocOpen::not_voice;
        header[i] = static_cast<std::uint8_t>(b);
    }
    if (std::memcmp(header, signature, 20) != 0)
        return VocOpen::not_voice;
    const std::uint32_t first_block = le(header + 20, 2);
    if (first_block < header_size)
        return VocOpen::not_voice;
    // A file that ends before its first block still opens as ok, and voc_read then reports the end
    // at once.
    if (!skip_bytes(reader, first_block - header_size))
        reader.finished = true;
    return reader.failed ? VocOpen::read_error : VocOpen::ok;
}

VocChunk voc_read(VocReader& r, std::int16_t* out, std::size_t capacity)
{
    for (;;) {
        VocChunk chunk;
        if (r.silence_left == 0 && r.data_left == 0) {
            const Next next = next_block(r, chunk.marker);
            if (next == Next::end)
                return VocChunk{};
            if (next == Next::marker)
                return chunk;
        }
        if (r.silence_left > 0) {
            chunk.rate = r.silence_rate;
            chunk.frames = std::min<std::size_t>(r.silence_left, capacity);
            std::fill(out, out + chunk.frames, std::int16_t{0});
            r.silence_left -= static_cast<std::uint32_t>(chunk.frames);
            r.sound_since_repeat = true;
            return chunk;
        }
        // Whole bytes are decoded (up to 4 samples each); a frame split between blocks waits in
        // `frame` for the continuation.
        chunk.rate = r.rate;
        chunk.channels = r.channels;
        std::int16_t samples[4];
        std::size_t produced = 0;
        // A byte yields at most 4 samples, so this test keeps out from overflowing. With a
        // capacity below 4 nothing would be decoded and the outer loop would never end.
        while (r.data_left > 0 && produced + 4 <= capacity) {
            const int n = decode_byte(r, samples);
            for (int i = 0; i < n; ++i) {
                r.frame[static_cast<std::size_t>(r.frame_fill++)] = samples[i];
                if (r.frame_fill == r.channels) {
                    for (int c = 0; c < r.channels; ++c)
                        out[produced++] = r.frame[static_cast<std::size_t>(c)];
                    r.frame_fill = 0;
                }
            }
        }
        chunk.frames = produced / r.channels;
        // A block too small to complete a frame gives nothing yet, so the loop goes on to the next
        // block.
        if (chunk.frames > 0) {
            r.sound_since_repeat = true;
            return chunk;
        }
    }
}

} // namespace pc::card
