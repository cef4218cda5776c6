/*
 * Turns a voice file into frames of 16-bit samples, or into a run of blocks for an editor, through
 * one small read buffer. voc_open checks the header; voc_read then asks voc_next_block for the
 * next sound, silence or marker and decodes its bytes one at a time. The two share the counts
 * data_left and silence_left, which must be used up before the next block is asked for. The
 * decoder outlives a block, so that type-2 blocks can go on with it. Once finished is set,
 * voc_next_block answers end.
 */
#include "sound/voc_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sound {

namespace {

// Called when the buffer is used up, since it overwrites the whole of it. At the end of the data
// or on an error the positions stay equal, so the buffer still counts as empty, and at_end stops
// further reads until a seek clears it; failed tells an error from a plain end.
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

// The buffer is dropped even when the target lies inside it, so the next read starts at the new
// offset. A stream without a seek function counts as failed here.
bool seek_to(VocReader& r, std::int64_t offset)
{
    if (!r.in.seek || r.in.seek(r.in.context, offset) != offset) {
        r.failed = true;
        return false;
    }
    r.offset = offset;
    r.buffer_pos = r.buffer_len = 0;
    // A repeat may go back after the end of the data was met; with at_end left set, nothing more
    // would be read.
    r.at_end = false;
    return true;
}

// Answers false when the file has fewer bytes than asked for. It seeks when the file's length is
// known and the buffer does not hold enough, and otherwise reads through the bytes.
bool skip_bytes(VocReader& r, std::uint64_t count)
{
    if (r.length >= 0 && r.in.seek && count > r.buffer_len - r.buffer_pos) {
        const std::int64_t wanted = r.offset + static_cast<std::int64_t>(count);
        // Stops at the file's end, because a seek past it may well succeed and hide that bytes are
        // lacking. With length 1000 and offset 900, skipping 200 goes to 1000 and answers false.
        // The inner max keeps a reader already past the given length from moving back.
        const std::int64_t target = std::min(wanted, std::max(r.length, r.offset));
        return seek_to(r, target) && target == wanted;
    }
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

// Starts new sound data of `length` bytes; data that cannot be played is skipped, never guessed at.
void start_sound(VocReader& r, std::uint32_t length, VocCodec codec, std::uint32_t rate, double exact_rate,
                 std::uint32_t channels)
{
    rate = voc_play_rate(codec, rate, channels);
    if (rate == 0) {
        if (!skip_bytes(r, length))
            r.finished = true;
        // Also makes the type-2 blocks that follow be skipped, as they continue data that is not
        // played.
        r.decoder.codec = VocCodec::unsupported;
        return;
    }
    r.rate = rate;
    r.exact_rate = std::min(exact_rate, 1'000'000.0); // as voc_play_rate caps `rate`
    // Zero is allowed: the decoder is started all the same, and a type-2 block after it brings the
    // samples.
    r.data_left = length;
    r.data_starts = true;
    voc_decoder_start(r.decoder, codec, static_cast<std::uint8_t>(channels));
}

} // namespace

VocCodec voc_codec_of_pack(std::uint8_t pack)
{
    switch (pack) {
    case 0: return VocCodec::pcm_u8;
    case 1: return VocCodec::adpcm4;
    case 2: return VocCodec::adpcm26;
    case 3: return VocCodec::adpcm2;
    default: return VocCodec::unsupported;
    }
}

VocCodec voc_codec_of_word(std::uint16_t codec)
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

const char* voc_codec_name(VocCodec codec)
{
    switch (codec) {
    case VocCodec::pcm_u8: return "pcm8";
    case VocCodec::adpcm4: return "adpcm4";
    case VocCodec::adpcm26: return "adpcm2.6";
    case VocCodec::adpcm2: return "adpcm2";
    case VocCodec::pcm_s16: return "pcm16";
    case VocCodec::alaw: return "alaw";
    case VocCodec::mulaw: return "mulaw";
    case VocCodec::adpcm16: return "adpcm4-sb16";
    case VocCodec::unsupported: break;
    }
    return "unknown";
}

std::uint32_t voc_play_rate(VocCodec codec, std::uint32_t rate, std::uint32_t channels)
{
    if (codec == VocCodec::unsupported || channels == 0 || channels > 2)
        return 0;
    // A rate of 0 passes through the cap unchanged and so joins the cases above.
    return std::min<std::uint32_t>(rate, 1'000'000);
}

// The time constant counts samples of both channels, so stereo halves the rate. Half the divisor
// is added to round to the nearest: 53926 in mono gives 256,000,000 / 11,610 = 22,049.96, hence
// 22,050, and in stereo 11,025. The divisor is at least 1 as long as channels is not 0.
std::uint32_t voc_extended_rate(std::uint16_t tc16, std::uint32_t channels)
{
    const std::uint64_t per_second = std::uint64_t{channels} * (65536u - tc16);
    return static_cast<std::uint32_t>((256'000'000ull + per_second / 2) / per_second);
}

double voc_exact_extended_rate(std::uint16_t tc16, std::uint32_t channels)
{
    return 256'000'000.0 / (static_cast<double>(channels) * (65536 - tc16));
}

bool voc_is_adpcm8(VocCodec c) { return c == VocCodec::adpcm4 || c == VocCodec::adpcm26 || c == VocCodec::adpcm2; }

// Whatever is not one of the first two comes out as two_bit, so ask voc_is_adpcm8 first.
AdpcmPack voc_adpcm_pack(VocCodec c)
{
    return c == VocCodec::adpcm4 ? AdpcmPack::four_bit : c == VocCodec::adpcm26 ? AdpcmPack::two_six_bit : AdpcmPack::two_bit;
}

// Goes through blocks until one has something to report; empty, short and unplayable ones are
// passed over inside the loop. Type-6, 7 and 8 blocks change the reader's state and are not
// reported. marker is set only when a marker is the answer.
VocBlock voc_next_block(VocReader& r, std::int32_t& marker)
{
    for (;;) {
        if (r.finished)
            return VocBlock::end;
        const int type = next_byte(r);
        if (type <= 0 || type > 9) {
            // The terminator, the end of the data, or bytes that are no block at all.
            r.finished = true;
            return VocBlock::end;
        }
        std::uint8_t head[12];
        if (!read_bytes(r, head, 3)) {
            r.finished = true;
            return VocBlock::end;
        }
        // Taken out now, since fields() reads the block's own fields over the same bytes of head.
        std::uint32_t length = voc_le(head, 3);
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
            // From here on length counts what follows the fields: the sound data, or surplus bytes
            // to skip.
            length -= static_cast<std::uint32_t>(count);
            return true;
        };
        switch (type) {
        case 1:
            if (fields(2)) {
                // Noted before extended is cleared below, so that the format still tells of the
                // type-8 block.
                r.format = VocFormat{1, r.extended, r.extension, {head[0], head[1]}};
                if (r.extended) {
                    // The type-8 block's pack and rate replace this block's own two bytes, for
                    // this one block. A type-1 block too short for its fields does not get here
                    // and leaves the settings waiting.
                    start_sound(r, length, voc_codec_of_pack(r.extended_pack), r.extended_rate, r.extended_exact_rate,
                                r.extended_channels);
                    r.extended = false;
                } else {
                    start_sound(r, length, voc_codec_of_pack(head[1]), voc_rate_from_tc(head[0]), voc_exact_rate_from_tc(head[0]),
                                1);
                }
                if (r.data_left > 0)
                    return VocBlock::sound;
            }
            break;
        case 2:
            // The decoder is not started anew, so ADPCM state, half a 16-bit sample or half a
            // frame carry over from the block before. With no playable sound before it, the block
            // is skipped.
            if (r.decoder.codec != VocCodec::unsupported && r.rate != 0) {
                r.data_left = length;
                r.data_starts = false;
                if (length > 0)
                    return VocBlock::sound;
            } else if (!skip_bytes(r, length)) {
                r.finished = true;
            }
            break;
        case 3:
            if (fields(3)) {
                // The result can be ignored: if the file ends here, the next type byte is missing
                // and the loop ends there.
                skip_bytes(r, length);
                // The field holds the length less one: 0 means 1 sample, 65,535 means 65,536.
                r.silence_left = voc_le(head, 2) + 1;
                r.silence_tc = head[2];
                r.silence_rate = voc_rate_from_tc(head[2]);
                r.silence_exact_rate = voc_exact_rate_from_tc(head[2]);
                return VocBlock::silence;
            }
            break;
        case 4:
            if (fields(2)) {
                skip_bytes(r, length);
                marker = static_cast<std::int32_t>(voc_le(head, 2));
                return VocBlock::marker;
            }
            break;
        case 5:
            // The text shares data_left with sound, so the caller must read or skip it before the
            // next block.
            if (r.keep_texts && length > 0) {
                r.data_left = length;
                return VocBlock::text;
            }
            if (!skip_bytes(r, length))
                r.finished = true;
            break;
        case 6:
            if (fields(2)) {
                skip_bytes(r, length);
                r.repeating = true;
                // Counts the passes after the first: with 2, the section sounds three times. A
                // second type-6 block before the end replaces the first, as one section is
                // remembered.
                r.repeats_left = static_cast<std::uint16_t>(voc_le(head, 2));
                // Set after the surplus bytes are skipped, so it points at the first block of the
                // section.
                r.repeat_start = r.offset;
                r.sound_since_repeat = false;
            }
            break;
        case 7:
            skip_bytes(r, length);
            // An end without an open section does nothing.
            if (r.repeating) {
                const bool endless = r.repeats_left == 0xFFFF;
                // A section that made no sound would repeat without end and without output.
                if ((endless && (r.endless_once || !r.sound_since_repeat)) || (!endless && r.repeats_left == 0)) {
                    r.repeating = false;
                } else {
                    if (!endless)
                        --r.repeats_left;
                    // Cleared for each pass, so the test above judges the pass just played.
                    // voc_read sets it when it hands out frames; voc_next_block does not, so for a
                    // caller that leaves it unset an endless section ends after one pass.
                    r.sound_since_repeat = false;
                    if (!seek_to(r, r.repeat_start)) {
                        r.finished = true;
                        return VocBlock::end;
                    }
                }
            }
            break;
        case 8:
            if (fields(4)) {
                skip_bytes(r, length);
                // 0 is mono, and every other value is taken as stereo.
                const std::uint32_t channels = head[3] ? 2 : 1;
                r.extended = true;
                r.extended_pack = head[2];
                r.extended_channels = static_cast<std::uint8_t>(channels);
                std::copy_n(head, 4, r.extension.begin());
                r.extended_rate = voc_extended_rate(static_cast<std::uint16_t>(voc_le(head, 2)), channels);
                r.extended_exact_rate = voc_exact_extended_rate(static_cast<std::uint16_t>(voc_le(head, 2)), channels);
            }
            break;
        case 9:
            if (fields(12)) {
                r.format = VocFormat{9, false, {}, {}};
                std::copy_n(head, 12, r.format.fields.begin());
                // Rate, channel count and codec come from bytes 0 to 3, 5 and 6 to 7. Settings of
                // a type-8 block are neither used nor cleared here; they wait for a type-1 block.
                start_sound(r, length, voc_codec_of_word(static_cast<std::uint16_t>(voc_le(head + 6, 2))), voc_le(head, 4),
                            voc_le(head, 4), head[5]);
                if (r.data_left > 0)
                    return VocBlock::sound;
            }
            break;
        }
    }
}

// Moves offset but leaves data_left and finished alone, so a caller that copies blocks whole keeps
// its own count of what is left. Fewer bytes than asked for mean the end of the data or, with
// failed set, an error.
std::size_t voc_read_raw(VocReader& r, std::uint8_t* to, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        // Only with an empty buffer, as buffered bytes come first in the file; this also keeps
        // offset right, since nothing unread lies between it and the stream.
        if (r.buffer_pos == r.buffer_len && count - done >= r.buffer.size() && !r.at_end) {
            // A large read goes straight to the caller.
            const auto wanted = static_cast<std::uint32_t>(std::min<std::size_t>(count - done, 1u << 30));
            const std::int64_t n = r.in.read(r.in.context, to + done, wanted);
            if (n <= 0) {
                r.at_end = true;
                r.failed = r.failed || n < 0;
                break;
            }
            r.offset += n;
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (r.buffer_pos == r.buffer_len && !fill(r))
            break;
        const std::size_t n = std::min(count - done, r.buffer_len - r.buffer_pos);
        std::memcpy(to + done, r.buffer.data() + r.buffer_pos, n);
        r.buffer_pos += n;
        r.offset += static_cast<std::int64_t>(n);
        done += n;
    }
    return done;
}

std::size_t voc_read_data(VocReader& r, std::uint8_t* to, std::size_t count)
{
    const std::size_t wanted = std::min<std::size_t>(count, r.data_left);
    const std::size_t done = voc_read_raw(r, to, wanted);
    r.data_left -= static_cast<std::uint32_t>(done);
    // The file ended inside the block, so there is no next block to look for.
    if (done < wanted) {
        r.finished = true;
        r.data_left = 0;
    }
    return done;
}

std::size_t voc_skip_data(VocReader& r, std::size_t count)
{
    const std::size_t wanted = std::min<std::size_t>(count, r.data_left);
    const std::int64_t before = r.offset;
    skip_bytes(r, wanted);
    // Measured by the offset, because skip_bytes tells only whether all were there: of 200 wanted
    // with 100 left in the file, this gives 100.
    const auto done = static_cast<std::size_t>(r.offset - before);
    r.data_left -= static_cast<std::uint32_t>(done);
    if (done < wanted) {
        r.finished = true;
        r.data_left = 0;
    }
    return done;
}

bool voc_seek(VocReader& r, std::int64_t offset) { return seek_to(r, offset); }

void voc_decoder_start(VocDecoder& d, VocCodec codec, std::uint8_t channels)
{
    // Clears what was left of the sound before, including half a sample or half a frame.
    d = VocDecoder{};
    d.codec = codec;
    d.channels = channels;
    d.need_reference = voc_is_adpcm8(codec);
}

int voc_decode_byte(VocDecoder& d, std::uint8_t byte, std::int16_t* out)
{
    std::int16_t samples[4];
    int n = 0;
    switch (d.codec) {
    case VocCodec::pcm_u8: samples[n++] = u8_to_linear(byte); break;
    case VocCodec::alaw: samples[n++] = alaw_to_linear(byte); break;
    case VocCodec::mulaw: samples[n++] = mulaw_to_linear(byte); break;
    case VocCodec::pcm_s16:
        // Low byte first: 0x34 is kept, and 0x12 then makes 0x1234. The kept byte may come from
        // the block before.
        if (d.low_byte < 0) {
            d.low_byte = byte;
        } else {
            samples[n++] = static_cast<std::int16_t>(static_cast<std::uint16_t>(d.low_byte | (byte << 8)));
            d.low_byte = -1;
        }
        break;
    case VocCodec::adpcm16:
        // The high four bits come first. In stereo they belong to the first channel and the low
        // four to the second, each with its own state; in mono both go through state 0 in turn.
        samples[n++] = adpcm16_decode(d.adpcm16[0], byte >> 4);
        samples[n++] = adpcm16_decode(d.adpcm16[d.channels == 2 ? 1 : 0], byte & 0x0F);
        break;
    case VocCodec::adpcm4:
    case VocCodec::adpcm26:
    case VocCodec::adpcm2:
        // The first byte of new ADPCM data is a plain 8-bit sample, from which the codes after it
        // count up or down.
        if (d.need_reference) {
            d.need_reference = false;
            d.adpcm.sample = byte;
            d.adpcm.step = 0;
            samples[n++] = u8_to_linear(byte);
        } else {
            const AdpcmPack pack = voc_adpcm_pack(d.codec);
            const int codes = adpcm_codes_per_byte(pack);
            for (int i = 0; i < codes; ++i)
                samples[n++] = u8_to_linear(adpcm_decode(d.adpcm, pack, adpcm_code(pack, byte, i)));
        }
        break;
    case VocCodec::unsupported: break;
    }
    // Samples gather into frames; a frame split between blocks waits for the continuation.
    int produced = 0;
    // In stereo a byte may give an odd number of samples: of three, two go out and one waits in
    // frame, and three more then complete two frames.
    for (int i = 0; i < n; ++i) {
        d.frame[static_cast<std::size_t>(d.frame_fill++)] = samples[i];
        if (d.frame_fill == d.channels) {
            for (int c = 0; c < d.channels; ++c)
                out[produced++] = d.frame[static_cast<std::size_t>(c)];
            d.frame_fill = 0;
        }
    }
    return produced;
}

std::uint64_t voc_decode_over(VocDecoder& d, const std::uint8_t* bytes, std::size_t count)
{
    // Codecs other than 8-bit ADPCM, and a run that still needs its first plain sample, go through
    // voc_decode_byte, which keeps all the state right at the cost of speed.
    if (!voc_is_adpcm8(d.codec) || d.need_reference) {
        std::int16_t samples[4];
        std::uint64_t produced = 0;
        for (std::size_t i = 0; i < count; ++i)
            produced += static_cast<std::uint64_t>(voc_decode_byte(d, bytes[i], samples));
        return produced / d.channels;
    }
    // The codes of 8-bit ADPCM in one pass; a frame left waiting holds the last sample.
    adpcm_skip(d.adpcm, voc_adpcm_pack(d.codec), bytes, count);
    const std::uint64_t frames = voc_count_frames(d, count);
    // With at most two channels a waiting frame holds one sample, the last one decoded, so slot 0
    // is enough.
    if (d.frame_fill != 0)
        d.frame[0] = u8_to_linear(d.adpcm.sample);
    return frames;
}

std::uint64_t voc_count_frames(VocDecoder& d, std::uint64_t count)
{
    // Without this, count - 1 below would wrap round, and need_reference would be cleared though
    // no byte had come.
    if (count == 0)
        return 0;
    std::uint64_t samples = 0;
    switch (d.codec) {
    case VocCodec::pcm_u8:
    case VocCodec::alaw:
    case VocCodec::mulaw: samples = count; break;
    case VocCodec::pcm_s16: {
        const std::uint64_t bytes = count + (d.low_byte >= 0 ? 1 : 0);
        samples = bytes / 2;
        // The 0 only marks that a low byte is waiting; its real value is not known here.
        d.low_byte = bytes % 2 != 0 ? 0 : -1;
        break;
    }
    case VocCodec::adpcm16: samples = 2 * count; break;
    case VocCodec::adpcm4:
    case VocCodec::adpcm26:
    case VocCodec::adpcm2: {
        const auto codes = static_cast<std::uint64_t>(adpcm_codes_per_byte(voc_adpcm_pack(d.codec)));
        // The first byte gives one sample instead of a set of codes: 10 bytes at 2 codes each give
        // 1 + 9 * 2 = 19.
        samples = d.need_reference ? 1 + (count - 1) * codes : count * codes;
        d.need_reference = false;
        break;
    }
    case VocCodec::unsupported: return 0;
    }
    // Samples waiting from before count too: in stereo, 1 waiting and 4 new make 2 frames and
    // leave 1.
    const std::uint64_t filled = static_cast<std::uint64_t>(d.frame_fill) + samples;
    d.frame_fill = static_cast<int>(filled % d.channels);
    return filled / d.channels;
}

// The divisor runs from 1 to 256, so it is never 0. The fraction is dropped: 165 gives 1,000,000 /
// 91 = 10,989.
std::uint32_t voc_rate_from_tc(std::uint8_t tc) { return 1'000'000u / (256u - tc); }

double voc_exact_rate_from_tc(std::uint8_t tc) { return 1'000'000.0 / (256 - tc); }

std::uint8_t voc_tc_from_rate(std::uint32_t rate)
{
    // Rates under 3922, 0 among them, are raised to it, which gives the longest period used, 255.
    // For 11,025 the period is 90.7, rounded to 91, and the time constant 165.
    const long period = std::lround(1'000'000.0 / std::max<std::uint32_t>(rate, 3922));
    // The lower limit matters above 2 MHz, where the period rounds to 0 and 256 would not fit the
    // byte.
    return static_cast<std::uint8_t>(256 - std::clamp(period, 1L, 255L));
}

bool voc_header_ok(const std::uint8_t* header)
{
    return std::memcmp(header, voc_signature, voc_signature_size) == 0 && voc_le(header + 20, 2) >= voc_header_size;
}

VocOpen voc_open(VocReader& reader, ByteStream in)
{
    // Puts every setting back to its default, so endless_once, keep_texts and length must be set
    // after this call.
    reader = VocReader{};
    reader.in = in;
    std::uint8_t header[voc_header_size];
    for (std::size_t i = 0; i < voc_header_size; ++i) {
        const int b = next_byte(reader);
        if (b < 0)
            return reader.failed ? VocOpen::read_error : VocOpen::not_voice;
        header[i] = static_cast<std::uint8_t>(b);
    }
    if (!voc_header_ok(header))
        return VocOpen::not_voice;
    const std::uint32_t first_block = voc_le(header + 20, 2);
    // voc_header_ok has made sure that first_block is at least 26, so the difference cannot wrap.
    // A file that ends before its first block still opens, as a voice without sound.
    if (!skip_bytes(reader, first_block - voc_header_size))
        reader.finished = true;
    return reader.failed ? VocOpen::read_error : VocOpen::ok;
}

// Expects keep_texts to be off, since a text's bytes in data_left would be decoded as sound. One
// call hands out at most one block's frames, so a long block takes several calls.
VocChunk voc_read(VocReader& r, std::int16_t* out, std::size_t capacity)
{
    for (;;) {
        VocChunk chunk;
        if (r.silence_left == 0 && r.data_left == 0) {
            const VocBlock next = voc_next_block(r, chunk.marker);
            if (next == VocBlock::end)
                return VocChunk{};
            if (next == VocBlock::marker)
                return chunk;
        }
        // The decoder is not touched, so a type-2 block after the silence still continues the
        // sound before it.
        if (r.silence_left > 0) {
            chunk.rate = r.silence_rate;
            chunk.exact_rate = r.silence_exact_rate;
            chunk.silence = true;
            chunk.frames = std::min<std::size_t>(r.silence_left, capacity);
            std::fill(out, out + chunk.frames, std::int16_t{0});
            r.silence_left -= static_cast<std::uint32_t>(chunk.frames);
            r.sound_since_repeat = true;
            return chunk;
        }
        // Whole bytes are decoded, up to 4 samples each.
        chunk.rate = r.rate;
        chunk.exact_rate = r.exact_rate;
        chunk.channels = r.decoder.channels;
        std::size_t produced = 0;
        // A byte is taken only when four more samples fit. With room for fewer than four, none
        // would ever be taken and the loop would not end.
        while (r.data_left > 0 && produced + 4 <= capacity) {
            const int b = next_byte(r);
            // The file ended inside the block: frames decoded so far are still handed out, and the
            // next call answers the end.
            if (b < 0) {
                r.finished = true;
                r.data_left = 0;
                break;
            }
            --r.data_left;
            produced += static_cast<std::size_t>(voc_decode_byte(r.decoder, static_cast<std::uint8_t>(b), out + produced));
        }
        chunk.frames = produced / chunk.channels;
        // Bytes may complete no frame, as when a block holds half of a 16-bit sample; the loop
        // then goes on to the next block, since zero frames would be taken for the end.
        if (chunk.frames > 0) {
            r.sound_since_repeat = true;
            return chunk;
        }
    }
}

} // namespace sound
