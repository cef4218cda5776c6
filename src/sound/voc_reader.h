// Reads a Creative Voice File as a stream: block by block from a byte stream, in bounded memory,
// decoding every codec to signed 16-bit samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sound/byte_stream.h"
#include "sound/voc_codecs.h"

namespace sound {

// The file's fixed header: this signature, then the offset of the first block, the version and
// its check, each a 16-bit number.
inline constexpr char voc_signature[] = "Creative Voice File\x1A";
inline constexpr std::size_t voc_signature_size = 20;
inline constexpr std::size_t voc_header_size = 26;
// A number of `bytes` bytes (1 to 4), lowest first, as every field of the file is stored.
inline std::uint32_t voc_le(const std::uint8_t* p, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
// The check word that follows the version in the header.
inline std::uint16_t voc_check_word(std::uint16_t version) { return static_cast<std::uint16_t>(~version + 0x1234); }
// Whether the header's 26 bytes open a voice file as the reader takes one: the signature, and a
// first block that lies after the header. The reader does not ask for the check word.
bool voc_header_ok(const std::uint8_t* header);

enum class VocCodec : std::uint8_t { pcm_u8, adpcm4, adpcm26, adpcm2, pcm_s16, alaw, mulaw, adpcm16, unsupported };

// Whether a codec is one of the card's 8-bit ADPCM packs, and which one.
bool voc_is_adpcm8(VocCodec codec);
AdpcmPack voc_adpcm_pack(VocCodec codec);

// The codec of a type-1 block's pack byte and of a type-9 block's codec word.
VocCodec voc_codec_of_pack(std::uint8_t pack);
VocCodec voc_codec_of_word(std::uint16_t codec);
// A codec's name as cardkit takes and shows it: "pcm8", "adpcm2.6", ...; "unknown" for unsupported.
const char* voc_codec_name(VocCodec codec);
// The rate sound data announced at `rate` plays at (at most 1 MHz), or 0 when the player passes
// over it: a codec it does not know, no rate, neither mono nor stereo.
std::uint32_t voc_play_rate(VocCodec codec, std::uint32_t rate, std::uint32_t channels);
// The rate a type-8 block gives the type-1 block after it, in whole Hz and exactly.
std::uint32_t voc_extended_rate(std::uint16_t tc16, std::uint32_t channels);
double voc_exact_extended_rate(std::uint16_t tc16, std::uint32_t channels);

// Decoding one run of sound data (a type-1 or type-9 block and the type-2 blocks that continue
// it) into frames of interleaved samples.
struct VocDecoder {
    VocCodec codec = VocCodec::unsupported;
    std::uint8_t channels = 1;
    bool need_reference = false; // the next byte is an ADPCM block's plain first sample
    AdpcmState adpcm;
    std::array<Adpcm16State, 2> adpcm16{};
    int low_byte = -1; // first byte of a 16-bit sample split between blocks
    std::array<std::int16_t, 2> frame{};
    int frame_fill = 0;
};

// Starts decoding new sound data.
void voc_decoder_start(VocDecoder& decoder, VocCodec codec, std::uint8_t channels);
// Decodes one byte of sound data: the samples of the frames it completes go to out (at most 4);
// answers their number.
int voc_decode_byte(VocDecoder& decoder, std::uint8_t byte, std::int16_t* out);
// Decodes `count` bytes keeping only the decoder's state: answers the frames they complete.
std::uint64_t voc_decode_over(VocDecoder& decoder, const std::uint8_t* bytes, std::size_t count);
// The frames that `count` more bytes complete, counted without decoding them (for measuring a
// file): the samples the decoder holds mean nothing afterwards.
std::uint64_t voc_count_frames(VocDecoder& decoder, std::uint64_t count);

// How the sound data being read was announced, so that an editor can announce it again in the
// same way: a type-1 block's time constant and pack (after a type-8 block's four bytes when
// `extended`), or a type-9 block's twelve bytes.
struct VocFormat {
    std::uint8_t type = 0; // 1 or 9
    bool extended = false;
    std::array<std::uint8_t, 4> extension{};
    std::array<std::uint8_t, 12> fields{};
};

struct VocReader {
    ByteStream in;
    bool endless_once = false; // an endless repeat section plays once (rendering a file)
    bool keep_texts = false;   // voc_next_block reports text blocks (editing a file)

    // Read buffer; `offset` is the file offset of buffer[buffer_pos].
    std::array<std::uint8_t, 16384> buffer{};
    std::size_t buffer_pos = 0;
    std::size_t buffer_len = 0;
    std::int64_t offset = 0;
    std::int64_t length = -1; // the file's length when known: bytes skipped are sought over, not read
    bool at_end = false;
    bool failed = false;   // a read or seek failed: the file could not be read further
    bool finished = false; // the terminator, the end of the data or an unreadable block was reached

    // The sound data being decoded (or the text being reported).
    std::uint32_t data_left = 0;
    std::uint32_t rate = 0;
    double exact_rate = 0; // the rate as the card's clock makes it (1,000,000 / (256 - TC) Hz)
    VocDecoder decoder;
    VocFormat format;
    bool data_starts = false; // the data starts new sound (type 1 or 9), it does not continue it
    std::uint32_t silence_left = 0; // samples of a silence block, mono
    std::uint32_t silence_rate = 0;
    double silence_exact_rate = 0;
    std::uint8_t silence_tc = 0;

    // A type-8 block's settings for the next type-1 block.
    bool extended = false;
    std::uint32_t extended_rate = 0;
    double extended_exact_rate = 0;
    std::uint8_t extended_channels = 1;
    std::uint8_t extended_pack = 0;
    std::array<std::uint8_t, 4> extension{};

    // The repeated section.
    bool repeating = false;
    std::uint16_t repeats_left = 0; // 0xFFFF: without end
    std::int64_t repeat_start = 0;
    bool sound_since_repeat = false;
};

enum class VocOpen { ok, not_voice, read_error };

// Reads and checks the header; the reader is then at the first block.
VocOpen voc_open(VocReader& reader, ByteStream in);

// One piece of decoded sound: `frames` frames of `channels` interleaved samples at `rate`, or a
// marker (frames 0, marker >= 0). frames 0 and marker < 0 means the voice has ended. `rate` is
// the whole number of Hz the file is said to play at; `exact_rate` what the card's clock makes of
// a time constant (10,989.01 Hz for TC 165, whose `rate` is 10,989).
struct VocChunk {
    std::size_t frames = 0;
    std::uint32_t rate = 0;
    double exact_rate = 0;
    std::uint8_t channels = 1;
    std::int32_t marker = -1;
    bool silence = false; // a silence block's frames (zeros)
};

// Decodes the next piece into out (room for `capacity` samples, at least 8). A piece never spans a
// change of rate or channel count.
VocChunk voc_read(VocReader& reader, std::int16_t* out, std::size_t capacity);

// Block by block, for editing. voc_next_block reads blocks, following repeats as playback does,
// up to the next sound data (`data_left` bytes at `rate`, the decoder started or going on),
// silence (`silence_left` frames at `silence_rate`), a marker, a text (when keep_texts;
// `data_left` bytes) or the end. The caller takes the data or the text with voc_read_data
// before it asks for the next block.
enum class VocBlock : std::uint8_t { sound, silence, marker, text, end };
VocBlock voc_next_block(VocReader& reader, std::int32_t& marker);
// Up to count bytes of the current sound data or text; fewer only at its end or the file's.
std::size_t voc_read_data(VocReader& reader, std::uint8_t* to, std::size_t count);
// Passes over up to count bytes of them; answers how many there were.
std::size_t voc_skip_data(VocReader& reader, std::size_t count);

// The file's bytes as they stand, from where the reader is (copying blocks whole), and a move
// to another offset of the file.
std::size_t voc_read_raw(VocReader& reader, std::uint8_t* to, std::size_t count);
bool voc_seek(VocReader& reader, std::int64_t offset);

// The sample rate of a type-1 block's time constant, and the time constant for a rate.
std::uint32_t voc_rate_from_tc(std::uint8_t tc);
double voc_exact_rate_from_tc(std::uint8_t tc);
std::uint8_t voc_tc_from_rate(std::uint32_t rate);

} // namespace sound
