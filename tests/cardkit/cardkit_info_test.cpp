// cardkit info as a user runs it: voice files of every block type and every way of ending,
// music files of each version, files of neither kind among good ones, names and texts of any
// bytes; folders, with and without -r; and the lengths it gives against what rendering gives.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "cardkit_fixture.h"

using namespace cardkit_test;

namespace {

// The default 0x80 is the midpoint of unsigned 8-bit sound, so a block body built without a value
// holds a level signal. The tests count bytes and samples and never look at the sound itself.
Bytes bytes(std::size_t count, std::uint8_t value = 0x80) { return Bytes(count, value); }
// The low half goes first: 44100 is 0x0000AC44, so le16 gets 0xAC44 and then 0. Together with le16
// this keeps the whole number little-endian, whatever machine runs the test.
Bytes le32(std::uint32_t v) { return cat({le16(v & 0xFFFF), le16(v >> 16)}); }
// Builds the 12 bytes that open the body of a type 9 block: rate (4), bits and channels (1 each),
// codec (2) and four zero bytes. The block lengths expected below include them, as in 12 + 4 * 441
// = 1776 for the 16-bit stereo block.
Bytes new_format(std::uint32_t rate, std::uint8_t bits, std::uint8_t channels, std::uint16_t codec)
{
    return cat({le32(rate), {bits, channels}, le16(codec), bytes(4, 0)});
}

// A JSON number field of a line, or NaN.
double number_in(const std::string& json, const std::string& key)
{
    // The search takes the first match in the whole line, nested blocks included, so the key has
    // to be one that occurs once or first. "duration" qualifies, because the blocks give their own
    // times as "seconds".
    const std::size_t at = json.find("\"" + key + "\":");
    // The 3 skips the two quotes and the colon around the key. NaN for a missing field makes
    // EXPECT_NEAR fail, since no comparison with NaN holds, where a 0 might pass as a real length.
    return at == std::string::npos ? NAN : std::strtod(json.c_str() + at + key.size() + 3, nullptr);
}

// Gives two lowercase digits with the high half first, so 0x0A becomes "0a". That is the form of
// Python's hex(), whose output the last test compares with this.
std::string format_hex(std::uint8_t byte)
{
    static constexpr char digits[] = "0123456789abcdef";
    return {digits[byte >> 4], digits[byte & 15]};
}

// Splits at newlines and drops whatever follows the last one: "a\nb" gives only "a". A JSON line
// printed without its newline is therefore missing from the count, and the size checks catch it.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// Adds two shortcuts to the fixture: one runs the info command, the other writes an input file
// under the test's folder. The tests that need relative names or a pipe call run with a full shell
// command instead.
class Info : public Cardkit {
protected:
    // The arguments become part of a shell command, so callers put single quotes round each path
    // themselves. The empty first argument means no extra environment settings for the run.
    Result info(const std::string& arguments) const { return run_with("", "info " + arguments); }
    std::string put(const std::string& name, const Bytes& contents) const
    {
        // Makes the missing parent folders first, so a name such as "top/sub/deeper/d.voc" needs
        // no setup of its own. Folders that exist already are left as they are, and files can be
        // added to them in any order.
        fs::create_directories(fs::path(path(name)).parent_path());
        write_bytes(path(name), contents);
        return path(name);
    }
};

// One file carries every case because the blocks depend on each other: type 8 sets the format of
// the next type 1, type 2 takes its format from the sound before it, and types 6 and 7 enclose
// what is repeated. Moving a block changes the offsets after it and possibly what its neighbours
// mean.
TEST_F(Info, VoiceFileOfEveryBlockTypeForReadingAndAsJson)
{
    // The rate byte 131 means 1000000 / (256 - 131) = 8000 Hz. Silence stores its length less one,
    // so 399 is 400 samples. The type 8 value stands for 256000000 / 8000 = 32000, which two
    // channels share as 16000 Hz each. The type 1 block after it has rate byte 0, which has to be
    // ignored in favour of those 16000 Hz.
    const Bytes file = VocBuilder(0x0114)
                           .block(1, cat({{131, 0}, bytes(800)}))
                           .block(3, cat({le16(399), {131}}))
                           .block(4, le16(7))
                           .block(5, {'T', 'a', 'k', 'e', ' ', '1', ' ', 0x82, 0x1B, '\r', '\n', 0})
                           .block(6, le16(2))
                           .block(8, cat({le16(65536 - 8000), {0, 1}}))
                           .block(1, cat({{0, 0}, bytes(320)}))
                           .block(2, bytes(320))
                           .block(7, {})
                           .block(1, cat({{131, 1}, bytes(101)}))
                           .block(1, cat({{131, 2}, bytes(101)}))
                           .block(1, cat({{131, 3}, bytes(101)}))
                           .block(9, cat({new_format(44100, 16, 2, 4), bytes(4 * 441, 0)}))
                           .block(9, cat({new_format(8000, 8, 1, 6), bytes(80, 0x55)}))
                           .block(9, cat({new_format(8000, 8, 1, 7), bytes(80, 0xFF)}))
                           .block(9, cat({new_format(22050, 4, 1, 0x200), bytes(100, 0)}))
                           .block(1, cat({{131, 7}, bytes(10)}))
                           .block(2, bytes(4))
                           .end()
                           .bytes;
    // Three bytes follow the terminator, so the count of bytes after the end has something to
    // report. They must not be read as a further block.
    put("EVERY.VOC", cat({file, {'p', 'a', 'd'}}));
    // Relative names, as the user typed them.
    const Result text = run("cd '" + dir.string() + "' && \"$CARDKIT\" info EVERY.VOC");
    EXPECT_EQ(text.status, 0);
    EXPECT_EQ(text.err, "");
    // A block takes 4 bytes of header plus its body, so the second starts at 26 + 4 + 802 = 832;
    // the terminator is a single byte. In the first three ADPCM blocks one byte is the starting
    // sample: 101 bytes give 1 + 100 * 2 = 201, 1 + 100 * 3 = 301 and 1 + 100 * 4 = 401 samples.
    // The type 9 ADPCM block has no such byte, so 100 bytes give 200.
    EXPECT_EQ(text.out, "EVERY.VOC: voice file, version 1.20\n"
                        "  block     offset  type\n"
                        "      1         26  1 sound data     8000 Hz, mono, pcm8, 800 samples, 0.100 s\n"
                        "      2        832  3 silence        8000 Hz, 400 samples, 0.050 s\n"
                        "      3        839  4 marker         7\n"
                        "      4        845  5 text           \"Take 1 \xC3\xA9\\u001b\\r\\n\"\n"
                        "      5        861  6 repeat         2 more, played 3 times\n"
                        "      6        867  8 extended       16000 Hz, stereo, pcm8, for the next sound data\n"
                        "      7        875  1 sound data     16000 Hz, stereo, pcm8 (set by block 6), 160 samples, 0.010 s\n"
                        "      8       1201  2 continuation   160 samples, 0.010 s\n"
                        "      9       1525  7 repeat end\n"
                        "     10       1529  1 sound data     8000 Hz, mono, adpcm4, 201 samples, 0.025 s\n"
                        "     11       1636  1 sound data     8000 Hz, mono, adpcm2.6, 301 samples, 0.038 s\n"
                        "     12       1743  1 sound data     8000 Hz, mono, adpcm2, 401 samples, 0.050 s\n"
                        "     13       1850  9 sound data     44100 Hz, stereo, pcm16, 441 samples, 0.010 s\n"
                        "     14       3630  9 sound data     8000 Hz, mono, alaw, 80 samples, 0.010 s\n"
                        "     15       3726  9 sound data     8000 Hz, mono, mulaw, 80 samples, 0.010 s\n"
                        "     16       3822  9 sound data     22050 Hz, mono, adpcm4-sb16, 200 samples, 0.009 s\n"
                        "     17       3938  1 sound data     8000 Hz, mono, pack 7 (unknown): not played\n"
                        "     18       3954  2 continuation   continues no sound that plays: passed over\n"
                        "     19       3962  0 terminator\n"
                        "  3 bytes after the terminator\n"
                        "  codecs                  pcm8, adpcm4, adpcm2.6, adpcm2, pcm16, alaw, mulaw, adpcm4-sb16\n"
                        "  duration                0.362 s, repeats counted\n");
    const Result json = run("cd '" + dir.string() + "' && \"$CARDKIT\" info --json EVERY.VOC");
    EXPECT_EQ(json.status, 0);
    // The duration counts the 0.020 s between repeat and repeat end three times: 0.150 + 0.060 +
    // 0.112875 + 0.030 + 0.009070 = 0.361945. Blocks that are not played add nothing. The whole
    // line is compared, so the order of the fields and the six decimals are part of what is fixed
    // here.
    EXPECT_EQ(json.out,
              "{\"file\":\"EVERY.VOC\",\"kind\":\"voice\",\"version\":\"1.20\",\"first_block\":26,\"blocks\":["
              "{\"offset\":26,\"type\":1,\"length\":802,\"played\":true,\"extended\":false,\"rate\":8000,\"channels\":1,\"codec\":\"pcm8\",\"samples\":800,\"seconds\":0.100000},"
              "{\"offset\":832,\"type\":3,\"length\":3,\"rate\":8000,\"samples\":400,\"seconds\":0.050000},"
              "{\"offset\":839,\"type\":4,\"length\":2,\"marker\":7},"
              "{\"offset\":845,\"type\":5,\"length\":12,\"text\":\"Take 1 \xC3\xA9\\u001b\\r\\n\"},"
              "{\"offset\":861,\"type\":6,\"length\":2,\"count\":2,\"endless\":false},"
              "{\"offset\":867,\"type\":8,\"length\":4,\"rate\":16000,\"channels\":2,\"codec\":\"pcm8\"},"
              "{\"offset\":875,\"type\":1,\"length\":322,\"played\":true,\"extended\":true,\"rate\":16000,\"channels\":2,\"codec\":\"pcm8\",\"samples\":160,\"seconds\":0.010000},"
              "{\"offset\":1201,\"type\":2,\"length\":320,\"played\":true,\"rate\":16000,\"channels\":2,\"codec\":\"pcm8\",\"samples\":160,\"seconds\":0.010000},"
              "{\"offset\":1525,\"type\":7,\"length\":0},"
              "{\"offset\":1529,\"type\":1,\"length\":103,\"played\":true,\"extended\":false,\"rate\":8000,\"channels\":1,\"codec\":\"adpcm4\",\"samples\":201,\"seconds\":0.025125},"
              "{\"offset\":1636,\"type\":1,\"length\":103,\"played\":true,\"extended\":false,\"rate\":8000,\"channels\":1,\"codec\":\"adpcm2.6\",\"samples\":301,\"seconds\":0.037625},"
              "{\"offset\":1743,\"type\":1,\"length\":103,\"played\":true,\"extended\":false,\"rate\":8000,\"channels\":1,\"codec\":\"adpcm2\",\"samples\":401,\"seconds\":0.050125},"
              "{\"offset\":1850,\"type\":9,\"length\":1776,\"played\":true,\"rate\":44100,\"channels\":2,\"codec\":\"pcm16\",\"samples\":441,\"seconds\":0.010000},"
              "{\"offset\":3630,\"type\":9,\"length\":92,\"played\":true,\"rate\":8000,\"channels\":1,\"codec\":\"alaw\",\"samples\":80,\"seconds\":0.010000},"
              "{\"offset\":3726,\"type\":9,\"length\":92,\"played\":true,\"rate\":8000,\"channels\":1,\"codec\":\"mulaw\",\"samples\":80,\"seconds\":0.010000},"
              "{\"offset\":3822,\"type\":9,\"length\":112,\"played\":true,\"rate\":22050,\"channels\":1,\"codec\":\"adpcm4-sb16\",\"samples\":200,\"seconds\":0.009070},"
              "{\"offset\":3938,\"type\":1,\"length\":12,\"played\":false,\"extended\":false,\"rate\":8000,\"channels\":1,\"codec\":\"unknown\",\"pack\":7},"
              "{\"offset\":3954,\"type\":2,\"length\":4,\"played\":false},"
              "{\"offset\":3962,\"type\":0,\"length\":0}],"
              "\"codecs\":[\"pcm8\",\"adpcm4\",\"adpcm2.6\",\"adpcm2\",\"pcm16\",\"alaw\",\"mulaw\",\"adpcm4-sb16\"],"
              "\"duration\":0.361945,\"repeats\":true,\"endless_repeat\":false,\"end\":\"terminator\",\"after_end\":3}\n");
}

TEST_F(Info, CutOffFilesEndlessRepeatsAndBytesAfterTheEnd)
{
    const Bytes pcm = cat({{131, 0}, bytes(800)});
    // The layout the cases below cut into: header up to 26, repeat at 26, sound at 32, repeat end
    // at 838 and the terminator byte at 842, 843 bytes in all. The count 0xFFFF marks a repeat
    // without end.
    const Bytes whole = VocBuilder().block(6, le16(0xFFFF)).block(1, pcm).block(7, {}).end().bytes;
    // A null end_line or duration_line means that the case makes no claim about that part of the
    // plain text. The json fragment is checked for every case.
    struct Case {
        const char* name;
        Bytes file;
        const char* end_line;
        const char* duration_line;
        const char* json;
    };
    // CUT.VOC keeps 320 of the 800 samples, so 480 are missing and 320 / 8000 = 0.040 s remain.
    // HEADER.VOC stops two bytes into the header at 838. Neither reaches the repeat end, so their
    // duration lines do not mention the endless repeat, while NOEND.VOC loses only the terminator
    // and does. In OGG.VOC the letter O, 0x4f, stands at 842 where the terminator was.
    const Case cases[] = {
        {"ENDLESS.VOC", whole, nullptr, "  duration                0.100 s, an endless repeat counted once\n",
         "\"duration\":0.100000,\"repeats\":false,\"endless_repeat\":true,\"end\":\"terminator\",\"after_end\":0}"},
        {"CUT.VOC", Bytes(whole.begin(), whole.begin() + 26 + 6 + 4 + 2 + 320), "  the file is cut off inside block 2\n",
         "  duration                0.040 s\n", "\"missing\":480}],\"codecs\":[\"pcm8\"],\"duration\":0.040000,"},
        {"HEADER.VOC", Bytes(whole.begin(), whole.begin() + 26 + 6 + 806 + 2),
         "  the file is cut off inside the header of a block at offset 838\n", "  duration                0.100 s\n",
         "\"end\":\"cut_off_in_header\"}"},
        {"NOEND.VOC", Bytes(whole.begin(), whole.end() - 1), "  no terminator: the file ends after block 3\n",
         "  duration                0.100 s, an endless repeat counted once\n", "\"end\":\"no_terminator\"}"},
        {"TWO.VOC", cat({whole, whole}), "  843 bytes after the terminator\n", nullptr, "\"after_end\":843}"},
        {"OGG.VOC", cat({Bytes(whole.begin(), whole.end() - 1), {'O', 'g', 'g', 'S'}}),
         "  the byte 0x4f at offset 842 starts no block: the player stops there (4 bytes from there on)\n", nullptr,
         "\"end\":\"not_a_block\",\"after_end\":4}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = put(c.name, c.file);
        const Result text = info("'" + file + "'");
        // A damaged ending is something to describe and not an error: the status stays 0 and
        // standard error stays empty, however the file ends.
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(text.err, "");
        if (c.end_line) {
            EXPECT_NE(text.out.find(c.end_line), std::string::npos) << text.out;
        }
        if (c.duration_line) {
            EXPECT_NE(text.out.find(c.duration_line), std::string::npos) << text.out;
        }
        const Result json = info("--json '" + file + "'");
        EXPECT_EQ(json.status, 0);
        // One file gives one JSON line even when it is cut off, so a reader can take the output
        // line by line.
        ASSERT_EQ(lines_of(json.out).size(), 1u);
        EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
    }
}

// A music file: header, labels after it, instruments, the music block.
Bytes music_file(std::uint16_t version, std::uint16_t ticks_per_quarter, std::uint16_t ticks_per_second,
                 const Bytes& labels, std::uint16_t instruments, const Bytes& music)
{
    // The fixed header is 40 bytes long. Labels follow it directly, then 16 bytes for each
    // instrument, then the music, so each offset comes from the sizes before it. With 6 label
    // bytes and 3 instruments they are 46 and 94.
    const auto instrument_at = static_cast<std::uint16_t>(40 + labels.size());
    const auto music_at = static_cast<std::uint16_t>(instrument_at + 16 * instruments);
    // Version 1.0 keeps the count in one byte: the other one is anything.
    const Bytes count = version == 0x0100 ? Bytes{static_cast<std::uint8_t>(instruments), 0xEE} : le16(instruments);
    // Only the title offset is ever set, to 40 when there are labels; the composer and remarks
    // offsets stay 0, which info shows as "none". The title offset is at byte 14 and the composer
    // offset at byte 16, a position that a later test overwrites.
    return cat({{'C', 'T', 'M', 'F'}, le16(version), le16(instrument_at), le16(music_at), le16(ticks_per_quarter),
                le16(ticks_per_second), le16(labels.empty() ? 0 : 40), le16(0), le16(0), Bytes(16, 1), count,
                le16(120), labels, bytes(16u * instruments, 0x21), music});
}

// Notes on channels 1 and 2, then rhythm mode and two drums; 2 seconds at 96 ticks a second.
const Bytes song = {0x00, 0xC0, 0x00, 0x00, 0x90, 60, 100, 0x00, 0x91, 64, 100, 0x60, 0x80, 60, 0, 0x00, 0x81, 64, 0,
                    0x00, 0xB0, 0x67, 0x01, 0x00, 0x9B, 36, 100, 0x30, 0x9F, 42, 100, 0x30, 0xFF, 0x2F, 0x00};

TEST_F(Info, MusicFilesOfEachVersion)
{
    // The timer takes a whole divisor: 1193180 / 96 = 12428.96 is cut to 12428. The 192 ticks of
    // the song then last 1.999846 s and not 2 s, a difference the plain text rounds away.
    const double seconds = 192 * 12428 / 1193180.0; // at the clock the driver runs for 96 a second
    struct Case {
        const char* name;
        Bytes file;
        const char* text;
        const char* json;
    };
    // OLD.CMF has 0xEE beside its count, so a reader that took two bytes would not report 3
    // instruments. NEW.CMF stops after 19 bytes of the song, just behind the second note-off,
    // which leaves 96 ticks, no rhythm mode and no end event. The JSON fragments stop before the
    // duration value, because a number is better compared with a tolerance.
    const Case cases[] = {
        {"OLD.CMF", music_file(0x0100, 48, 96, {'O', 'l', 'd', ' ', 0x84, 0}, 3, song),
         "OLD.CMF: music file, version 1.0\n"
         "  ticks per quarter note  48\n"
         "  ticks per second        96\n"
         "  tempo                   120\n"
         "  instruments             3\n"
         "  title                   \"Old \xC3\xA4\"\n"
         "  composer                none\n"
         "  remarks                 none\n"
         "  rhythm mode             on\n"
         "  channels with notes     1 2; drums 12 16\n"
         "  notes                   4\n"
         "  duration                2.000 s\n",
         "{\"file\":\"OLD.CMF\",\"kind\":\"music\",\"version\":\"1.0\",\"ticks_per_quarter\":48,\"ticks_per_second\":96,"
         "\"tempo\":120,\"instruments\":3,\"title\":\"Old \xC3\xA4\",\"composer\":null,\"remarks\":null,\"rhythm\":true,"
         "\"channels\":[1,2,12,16],\"drum_channels\":[12,16],\"notes\":4,\"tempo_events\":0,\"duration\":"},
        {"NEW.CMF", music_file(0x0101, 48, 96, {}, 2, Bytes(song.begin(), song.begin() + 19) /* no drums, no end */),
         "NEW.CMF: music file, version 1.1\n"
         "  ticks per quarter note  48\n"
         "  ticks per second        96\n"
         "  tempo                   120\n"
         "  instruments             2\n"
         "  title                   none\n"
         "  composer                none\n"
         "  remarks                 none\n"
         "  rhythm mode             off\n"
         "  channels with notes     1 2\n"
         "  notes                   2\n"
         "  duration                1.000 s\n",
         "\"version\":\"1.1\",\"ticks_per_quarter\":48,\"ticks_per_second\":96,\"tempo\":120,\"instruments\":2,"
         "\"title\":null,\"composer\":null,\"remarks\":null,\"rhythm\":false,\"channels\":[1,2],\"drum_channels\":[],"
         "\"notes\":2,\"tempo_events\":0,\"duration\":"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(c.name, c.file);
        const Result text = run("cd '" + dir.string() + "' && \"$CARDKIT\" info " + c.name);
        EXPECT_EQ(text.status, 0);
        EXPECT_EQ(text.err, "");
        EXPECT_EQ(text.out, c.text);
        const Result json = run("cd '" + dir.string() + "' && \"$CARDKIT\" info --json " + c.name);
        EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
    }
    // The tolerance of 1e-6 is far below the 0.000154 s between the cut divisor and an exact 96
    // ticks a second, so a duration worked out as 192 / 96 fails here.
    EXPECT_NEAR(number_in(info("--json '" + path("OLD.CMF") + "'").out, "duration"), seconds, 1e-6);

    // A label that points into the music block is no label; one outside the file is none either.
    Bytes file = music_file(0x0101, 48, 96, {}, 2, song);
    // Without labels the two instruments start at 40 and take 32 bytes, so the music starts at 72.
    const std::size_t music_at = 40 + 32;
    // Sets the low byte of the composer offset to 76, four bytes into the music. The high byte is
    // already 0, so one byte is enough; an offset above 255 would need both.
    file[16] = static_cast<std::uint8_t>(music_at + 4);
    const std::string into = put("INTO.CMF", file);
    EXPECT_NE(info("'" + into + "'").out.find("  composer                none (its offset 76 points into the music block)\n"),
              std::string::npos);
    EXPECT_NE(info("--json '" + into + "'").out.find("\"composer\":null"), std::string::npos);
}

TEST_F(Info, TheVariantWithTempoEventsLastsWhatRenderingGives)
{
    // Version word 0xFFFF, 384 ticks a quarter note: a note, then set-tempo events (1 s and then
    // 0.5 s a quarter note), 768 ticks in all.
    const Bytes music = {0x00, 0xFF, 0x03, 0x04, 'S', 'o', 'n', 'g', 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,
                         0x00, 0xC0, 0x00, 0x00, 0x90, 69, 100, 0x83, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                         0x83, 0x00, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00};
    // The header still says 96 ticks a second, which would make the 768 ticks last 8 s. With the
    // events obeyed, the first 384 take 1 s and the other 384 take 0.5 s, 1.5 s together. The
    // delay 0x83 0x00 is 3 * 128 + 0 = 384 ticks.
    const std::string file = put("VARIANT.CMF", music_file(0xFFFF, 384, 96, {}, 128, music));
    const Result text = info("'" + file + "'");
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find(": music file, version 0xFFFF\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  instruments             128\n"), std::string::npos);
    EXPECT_NE(text.out.find("  set-tempo events        2\n"), std::string::npos);
    const double seconds = number_in(info("--json '" + file + "'").out, "duration");
    // An assertion, because the WAV file read next exists only if rendering worked.
    ASSERT_EQ(run_with("", "render '" + file + "' --rate 8000 -o '" + path("v.wav") + "'").status, 0);
    const Wav wav = read_wav(path("v.wav"));
    // The samples of both channels are interleaved, so half their number is the count of frames,
    // and 8000 frames make a second. At 1.5 s the tolerance below comes to 0.0003 + 0.00025 =
    // 0.00055 s.
    const double rendered = static_cast<double>(wav.samples.size()) / 2 / 8000;
    // The driver's clock ticks 0.008 % faster than rendering's.
    EXPECT_NEAR(seconds, rendered, rendered * 2e-4 + 2.0 / 8000);
}

TEST_F(Info, RealVoiceFilesLastWhatRenderingGives)
{
    // The list mixes codecs with files that are cut short, since info works the length out from
    // block sizes while render produces the sound. The two have to agree on the last partial block
    // as well.
    for (const char* name : {"pcm_u8.voc", "adpcm_4bit.voc", "adpcm_2bit.voc", "pcm_s16le_mono.voc", "pcm_alaw.voc",
                             "jetpack-adpcm2.voc", "cut-short.voc", "truncated-block.voc", "adpcm_26bit-truncated.voc"}) {
        SCOPED_TRACE(name);
        const std::string file = data_file(std::string("voc/") + name);
        const Result json = info("--json '" + file + "'");
        ASSERT_EQ(json.status, 0) << json.err;
        ASSERT_EQ(run_with("", "render '" + file + "' -o '" + path("r.wav") + "'").status, 0);
        const Wav wav = read_wav(path("r.wav"));
        // Compares in frames at 44100 a second, the rate render uses when none is given. The
        // margin of 1.5 frames covers rounding at the end; six decimals of a second are finer than
        // a twentieth of a frame.
        EXPECT_NEAR(number_in(json.out, "duration") * 44100, static_cast<double>(wav.samples.size()) / 2, 1.5);
    }
}

TEST_F(Info, AFileOfNeitherKindIsRefusedAndTheOthersStillDescribed)
{
    const std::string voice = put("GOOD.VOC", VocBuilder().block(1, cat({{131, 0}, bytes(80)})).end().bytes);
    const std::string music = put("GOOD.CMF", music_file(0x0101, 48, 96, {}, 1, song));
    const std::string notes = put("NOTES.TXT", {'h', 'e', 'l', 'l', 'o', '\n'});
    // The refused files stand between the two good ones, so a run that stopped at the first error
    // would never describe the music file.
    const std::string files =
        "'" + voice + "' '" + notes + "' '" + path("MISSING.VOC") + "' '" + data_file("cmf/bad-offsets.cmf") + "' '" + music + "'";
    const Result text = info(files);
    EXPECT_EQ(text.status, 1);
    // Each refused file gets one line, in the order of the arguments, and the reasons differ:
    // wrong kind, cannot be opened, and a music file whose own offsets do not fit.
    EXPECT_EQ(text.err, "cardkit: " + notes + ": not a voice or music file\ncardkit: cannot open " + path("MISSING.VOC") +
                            ": No such file or directory\ncardkit: " + data_file("cmf/bad-offsets.cmf") + ": music block outside the file\n");
    EXPECT_EQ(text.out.find(voice + ": voice file, version 1.10\n"), 0u) << text.out;
    EXPECT_NE(text.out.find("\n" + music + ": music file, version 1.1\n"), std::string::npos) << text.out;
    const Result json = info("--json " + files);
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, text.err);
    const std::vector<std::string> lines = lines_of(json.out);
    // Refused files leave no line in the JSON output, not even an empty one. The assertion also
    // guards the indexing below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].find("{\"file\":\"" + voice + "\",\"kind\":\"voice\","), 0u);
    EXPECT_EQ(lines[1].find("{\"file\":\"" + music + "\",\"kind\":\"music\",\"version\":\"1.1\","), 0u);
    EXPECT_NE(lines[1].find(",\"instruments\":1,"), std::string::npos);
    EXPECT_EQ(info("--json").status, 1); // no file at all: the usage
}

TEST_F(Info, APipeIsDescribedAsTheFileIs)
{
    for (const std::string& file : {data_file("voc/cut-short.voc"), data_file("voc/pcm_u8.voc"), data_file("cmf/2.cmf")}) {
        SCOPED_TRACE(file);
        const Result direct = info("--json '" + file + "'");
        // The status of a shell pipeline is that of its last command, so this one is cardkit's and
        // not cat's. A pipe cannot be rewound or asked for its size, so the description has to
        // come from reading it through.
        const Result piped = run("cat '" + file + "' | \"$CARDKIT\" info --json /dev/stdin");
        EXPECT_EQ(piped.status, 0) << piped.err;
        const std::string name = "{\"file\":\"" + file + "\"";
        // Has to hold before the next step: substr throws if the output is shorter than the name
        // it cuts off.
        ASSERT_EQ(direct.out.find(name), 0u);
        // Puts the piped name in front of the rest of the direct output, so everything apart from
        // the name is compared byte for byte, offsets and durations included.
        EXPECT_EQ(piped.out, "{\"file\":\"/dev/stdin\"" + direct.out.substr(name.size()));
    }
}

TEST_F(Info, NamesOfAnyBytesAreEscaped)
{
    // A quote, a backslash, a newline, an escape sequence, a byte that is no UTF-8 and a
    // character that is: the name reaches the program through the shell's pattern.
    const std::string name = "we\"ird\\name\n\x1B[31m\xE9\xC3\xA9.voc";
    put(name, VocBuilder().block(1, cat({{131, 0}, bytes(80)})).end().bytes);
    const std::string shown = "we\\\"ird\\\\name\\n\\u001b[31m\\udce9\xC3\xA9.voc";
    const Result json = run("cd '" + dir.string() + "' && \"$CARDKIT\" info --json we*");
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out.find("{\"file\":\"" + shown + "\",\"kind\":\"voice\","), 0u) << json.out;
    const Result text = run("cd '" + dir.string() + "' && \"$CARDKIT\" info we*");
    // The plain layout puts quotes round a name only when it has something to escape. Ordinary
    // names stay bare, as in the tests above.
    EXPECT_EQ(text.out.find("\"" + shown + "\": voice file, version 1.10\n"), 0u) << text.out;
    // The raw escape character must not appear anywhere in the text, or a file name could send
    // commands to the terminal that shows it.
    EXPECT_EQ(text.out.find('\x1B'), std::string::npos);
    // Nor does a name reach the terminal through standard error.
    put("clear\x1B[2J.txt", {'h', 'i'});
    const Result refused = run("cd '" + dir.string() + "' && \"$CARDKIT\" info clear*");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "cardkit: \"clear\\u001b[2J.txt\": not a voice or music file\n");
}

// The names info described, in order: the "file" of each JSON line, or the name before ": voice
// file" or ": music file" in the plain layout.
std::vector<std::string> described(const Result& r, bool json)
{
    std::vector<std::string> names;
    // A name comes back as it was printed, with its escapes still in place. The checks in here are
    // EXPECTs, so a malformed line is reported and the others are still collected.
    for (const std::string& line : lines_of(r.out)) {
        if (json) {
            EXPECT_EQ(line.rfind("{\"file\":\"", 0), 0u) << line;
            EXPECT_EQ(line.back(), '}') << line;
            // The 9 is the length of {"file":" before the name. The name ends at the next quote,
            // so this works only for names that contain no quote themselves.
            names.push_back(line.substr(9, line.find('"', 9) - 9));
        } else if (line.rfind("  ", 0) != 0) {
            // Detail lines are indented by two spaces and skipped, which leaves the heading of
            // each file. Cutting at the last ": " keeps a name whole even if it contains a colon
            // and a space.
            names.push_back(line.substr(0, line.rfind(": ")));
        }
    }
    return names;
}

// The same small voice and music file serve for every entry in a tree, since these tests look at
// which files are visited and in what order, not at what is in them.
class InfoFolders : public Info {
protected:
    const Bytes voice = VocBuilder().block(1, cat({{131, 0}, bytes(80)})).end().bytes;
    const Bytes music = music_file(0x0101, 48, 96, {}, 1, song);
    void folder(const std::string& name) const { fs::create_directories(path(name)); }
    // The new link comes first and its target second, the reverse of create_symlink. The target is
    // stored as written and resolved from the folder that holds the link, so ".." in top/sub leads
    // to top.
    void link(const std::string& name, const std::string& target) const { fs::create_symlink(target, path(name)); }
    Result info_in_dir(const std::string& arguments) const
    {
        // Runs inside the test's folder so that the names in the output are short and relative.
        // Input comes from /dev/null, so a run that read standard input would see its end at once
        // instead of waiting.
        return run("cd '" + dir.string() + "' && \"$CARDKIT\" info " + arguments + " </dev/null");
    }
};

TEST_F(InfoFolders, AFolderFileByFileItsSubFoldersWithRAndNoFolderTwice)
{
    // top: files of both kinds in bytewise order (capitals first), files of neither kind, a FIFO
    // that nothing writes to, a sub-folder between the files with a link back up, a link to
    // itself and a folder below it. broken: a dangling link among good files.
    put("top/B.VOC", voice);
    put("top/a.cmf", music);
    put("top/notes.txt", {'h', 'i', '\n'});
    // An empty file is of neither kind, and inside a folder it is passed over without a message,
    // like notes.txt.
    put("top/empty.voc", {});
    put("top/sub/c.voc", voice);
    put("top/sub/deeper/d.voc", voice);
    put("top/z.voc", voice);
    // Opening a FIFO for reading blocks until something opens it for writing. Info therefore has
    // to see what it is before opening it, or this test would hang.
    ASSERT_EQ(::mkfifo(path("top/fifo.voc").c_str(), 0644), 0);
    link("top/sub/up", "..");
    link("top/sub/loop", ".");
    link("top/around", "sub/deeper"); // sorts before sub: deeper is walked here and not again
    put("broken/good.voc", voice);
    link("broken/gone.voc", "nowhere.voc");
    put("broken/other.cmf", music);
    // A link that leads nowhere is reported even when it was only found inside a folder, unlike a
    // file of neither kind. It also makes the status 1.
    const char* gone = "cardkit: cannot open broken/gone.voc: No such file or directory\n";
    struct Case {
        const char* arguments;
        std::vector<std::string> files;
        std::string err;
    };
    // With -r from top, "around" sorts before "sub", so d.voc appears under top/around and
    // sub/deeper is skipped later; sub/loop and sub/up lead to folders already visited. Starting
    // at top/sub turns this round: deeper is walked first, then "up" opens top, where both
    // "around" and "sub" have been seen. The first two cases also show that -r may follow the
    // folder and that a trailing slash is not doubled.
    const Case cases[] = {
        {"top", {"top/B.VOC", "top/a.cmf", "top/z.voc"}, ""},
        {"top/ -r", {"top/B.VOC", "top/a.cmf", "top/around/d.voc", "top/sub/c.voc", "top/z.voc"}, ""},
        // A link to a folder on the command line is walked; the link back up ends at the start.
        {"-r top/sub/up",
         {"top/sub/up/B.VOC", "top/sub/up/a.cmf", "top/sub/up/around/d.voc", "top/sub/up/sub/c.voc", "top/sub/up/z.voc"},
         ""},
        {"-r top/sub", {"top/sub/c.voc", "top/sub/deeper/d.voc", "top/sub/up/B.VOC", "top/sub/up/a.cmf", "top/sub/up/z.voc"}, ""},
        // A file of neither kind named on the command line is still refused.
        {"top/notes.txt top/sub", {"top/sub/c.voc"}, "cardkit: top/notes.txt: not a voice or music file\n"},
        {"broken", {"broken/good.voc", "broken/other.cmf"}, gone},
        {"-r broken top/z.voc", {"broken/good.voc", "broken/other.cmf", "top/z.voc"}, gone},
        {"-r missing", {}, "cardkit: cannot open missing: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        // Both layouts have to visit the same files in the same order and give the same messages,
        // so each case runs twice against one expectation.
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::string(c.arguments) + (json ? " --json" : ""));
            const Result r = info_in_dir(std::string(json ? "--json " : "") + c.arguments);
            // The status follows from the messages: 0 when none is expected, otherwise 1, even if
            // other files were described.
            EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(described(r, json), c.files) << r.out;
        }
    }
}

TEST_F(InfoFolders, WhatCannotBeReadGetsALineAndTheRestGoesOn)
{
    // Root reads files whatever their permissions, so neither error below would appear.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root from reading";
    put("locked/a.voc", voice);
    put("locked/secret.voc", voice);
    put("locked/closed/b.voc", voice);
    put("locked/z.cmf", music);
    fs::permissions(path("locked/secret.voc"), fs::perms::none);
    fs::permissions(path("locked/closed"), fs::perms::none);
    const Result r = info_in_dir("--json -r locked");
    // Gives the folder its rights back before any check, because a folder without permissions
    // cannot be listed and so cannot be deleted with its contents. The locked file needs nothing
    // of the kind: removing it depends on the rights of its parent folder.
    fs::permissions(path("locked/closed"), fs::perms::owner_all);
    EXPECT_EQ(r.status, 1);
    // The messages follow the order of the walk, where "closed" sorts before "secret.voc". The
    // file z.cmf comes after both and is still described.
    EXPECT_EQ(r.err, "cardkit: cannot read locked/closed: Permission denied\n"
                     "cardkit: cannot open locked/secret.voc: Permission denied\n");
    EXPECT_EQ(described(r, true), (std::vector<std::string>{"locked/a.voc", "locked/z.cmf"}));
}

TEST_F(InfoFolders, NamesThatAreNoUtf8ComeBackByteForByteFromJson)
{
    // Each name next to one that an escape of its bytes as characters would give.
    const std::vector<std::string> names = {
        "a\xC3\xBF.voc",     // a with a diaeresised y: UTF-8
        "a\xFF.voc",          // the byte 0xFF alone
        "a\\udcff.voc",       // a backslash and the letters of an escape
        "b\xC3.voc",          // a sequence cut short
        "c\xC0\xAF.voc",      // an overlong slash
        "d\xED\xB3\xBF.voc",  // U+DCFF itself, which UTF-8 never holds
        "e\xC2\x85\x85.voc",  // U+0085 (a control character), then 0x85 alone
    };
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        put("names/" + name, voice);
        expected.push_back("names/" + name);
    }
    // std::string compares its characters as unsigned bytes, so 0xFF sorts after the ASCII
    // letters. This is the order in which info walks a folder, and it lets the two lists be
    // matched by position.
    std::sort(expected.begin(), expected.end());
    const Result json = info_in_dir("--json names");
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<std::string> shown = described(json, true);
    ASSERT_EQ(shown.size(), names.size()) << json.out;
    // As many different shown names as files means that no two names share an escaped form. The
    // raw byte 0xFF and a name spelled with a backslash and udcff are the pair most easily
    // confused.
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), names.size()) << json.out;
    // Finds the raw name's place in the sorted list and looks at the same place in the output. The
    // name with a real backslash would show it doubled, which keeps the two apart.
    EXPECT_EQ(shown[std::find(expected.begin(), expected.end(), "names/a\xFF.voc") - expected.begin()],
              "names/a\\udcff.voc");
    // Python reads every line as strict UTF-8 and gets each name's bytes back, in hexadecimal.
    write_bytes(path("out.json"), Bytes(json.out.begin(), json.out.end()));
    const Result decoded = run("PYTHONUTF8=1 /usr/bin/python3 -c 'import json, os, sys\n"
                               "for line in sys.stdin.buffer: print(os.fsencode(json.loads(line.decode())[\"file\"]).hex())'"
                               " <'" + path("out.json") + "'");
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    std::string hex;
    for (const std::string& name : expected) {
        for (const char ch : name)
            hex += format_hex(static_cast<std::uint8_t>(ch));
        hex += '\n';
    }
    EXPECT_EQ(decoded.out, hex);
    // The plain layout and the messages quote such a name with the same escapes.
    const Result text = info_in_dir("names/a\xFF.voc names/missing\xFF.voc");
    EXPECT_EQ(text.out.find("\"names/a\\udcff.voc\": voice file, version 1.10\n"), 0u) << text.out;
    EXPECT_EQ(text.err, "cardkit: cannot open \"names/missing\\udcff.voc\": No such file or directory\n");
}

} // namespace
