// cardkit info: what voice and music files hold, for reading or, with --json, one JSON object a
// line per file; a folder's voice and music files one by one (with -r its sub-folders' too).
// Voice files are walked block by block without decoding any sound; music files are timed by
// the sequencer that plays them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardkit/cardkit.h"
#include "cardkit/folder_walk.h"
#include "cardkit/input_file.h"
#include "cardkit/sound_facts.h"
#include "cardkit/texts.h"
#include "pc/card/file_streams.h"
#include "pc/card/cmf_sequencer.h"
#include "pc/card/music_time.h"
#include "sound/cmf_info.h"
#include "sound/voc_info.h"

namespace cardkit {

namespace {

using namespace sound;

std::string seconds_text(double seconds) { return format("%.3f s", seconds); }

// Only a count of exactly 1 goes without the "s": 1 gives "1 byte", 0 gives "0 bytes".
std::string count_text(std::int64_t count, const char* thing)
{
    return format("%lld %s%s", static_cast<long long>(count), thing, count == 1 ? "" : "s");
}

const char* block_name(std::uint8_t type)
{
    static constexpr const char* names[] = {"terminator", "sound data", "continuation", "silence", "marker",
                                            "text",       "repeat",     "repeat end",   "extended", "sound data"};
    // The table is indexed by the type itself, so its order is fixed and the bound must stay equal
    // to its length. Types 1 and 9 share a name; the number printed beside it tells them apart.
    return type < 10 ? names[type] : "?";
}

// Writes one file's description: a line at a time in the plain layout, one line in all as JSON.
struct Out {
    bool json = false;
    // True until a field is written. `describe` makes a new Out for each file, so each JSON object
    // starts without a comma.
    bool first_field = true;
    void line(const std::string& text) { std::printf("  %s\n", text.c_str()); }
    void row(const char* key, const std::string& value) { std::printf("  %-24s%s\n", key, value.c_str()); }
    void block(std::size_t number, const VocBlockInfo& b, const std::string& details)
    {
        std::printf("  %5zu %10lld  %u %s", number, static_cast<long long>(b.offset), b.type, block_name(b.type));
        // Pads the name to 15 columns so that the details line up: "silence" is followed by 8
        // blanks, "continuation", the longest name, by 3. A name longer than 15 would make the
        // width negative, which printf takes as left-justified and pads all the same. A block
        // without details gets no trailing blanks.
        if (!details.empty())
            std::printf("%*s%s", static_cast<int>(15 - std::strlen(block_name(b.type))), "", details.c_str());
        std::fputc('\n', stdout);
    }
    // A JSON field: "key":value, with the comma before it where one is due.
    void field(const char* key, const std::string& value)
    {
        // `value` goes out as it stands, so the caller passes finished JSON: text through
        // `quoted`, or a number, a list, true, false or null.
        std::printf("%s\"%s\":%s", first_field ? "" : ",", key, value.c_str());
        first_field = false;
    }
    // Writes nothing in the plain layout: there `describe_voice` and `describe_music` print a
    // heading line of their own.
    void begin(const std::string& file, const char* kind)
    {
        if (json) {
            std::fputs("{", stdout);
            field("file", quoted(host_text(file)));
            field("kind", quoted(kind));
        }
    }
    void end()
    {
        if (json)
            std::fputs("}\n", stdout);
        // Flushed after each file, so that a finished description is out before the next file is
        // opened or a read error is reported.
        std::fflush(stdout);
    }
};

std::string json_number(double value) { return format("%.6f", value); }
std::string json_bool(bool value) { return value ? "true" : "false"; }

// ---- Voice files ----

std::string channels_text(int channels) { return channels == 1 ? "mono" : channels == 2 ? "stereo" : format("%d channels", channels); }

// For an unsupported codec `b.value` holds the raw number, shown in hex for type 9 and in decimal
// otherwise: 32 reads "codec 0x20 (unknown)" in a type-9 block and "pack 32 (unknown)" in a type-1
// block.
std::string codec_text(const VocBlockInfo& b)
{
    if (b.codec != VocCodec::unsupported)
        return voc_codec_name(b.codec);
    return b.type == 9 ? format("codec 0x%x (unknown)", b.value) : format("pack %u (unknown)", b.value);
}

std::string samples_text(const VocBlockInfo& b)
{
    return format("%llu samples, ", static_cast<unsigned long long>(b.samples)) + seconds_text(b.seconds);
}

// The plain layout's details of a block; `settings` numbers the type-8 block before it.
std::string block_details(const VocBlockInfo& b, std::size_t settings)
{
    std::string text;
    // Built for every block but used only for types 1, 8 and 9, and not when the block is too
    // short for its fields.
    const std::string format_text = format("%u Hz, ", b.rate) + channels_text(b.channels) + ", " + codec_text(b);
    if (b.too_short) {
        text = format("%u bytes, too short for its fields: passed over", b.length);
    } else {
        switch (b.type) {
        case 1:
        case 9:
            // `extended` says that a type-8 block supplied the settings. With that one numbered 3,
            // the text ends in "(set by block 3)".
            text = format_text + (b.extended ? format(" (set by block %zu)", settings) : "");
            text += b.played ? ", " + samples_text(b) : ": not played";
            break;
        case 2: text = b.played ? samples_text(b) : "continues no sound that plays: passed over"; break;
        case 3: text = format("%u Hz, ", b.rate) + samples_text(b); break;
        case 4: text = std::to_string(b.value); break;
        case 5: text = quoted(dos_text(b.text)); break;
        case 6:
            // The stored count is of further passes, so 2 reads "2 more, played 3 times". 0xFFFF
            // is the endless mark and must be tested first, or it would be shown as 65536 passes.
            text = b.value == 0xFFFF ? "without end (counted once)" : format("%u more, played %u times", b.value, b.value + 1);
            break;
        case 8: text = format_text + ", for the next sound data"; break;
        default: break;
        }
    }
    // Stands apart from the switch because a block of any type can be cut off, one too short for
    // its fields included. The "; " is left out when there are no details before it, as with a
    // terminator.
    if (b.missing > 0)
        text += (text.empty() ? "" : "; ") + format("cut off: %u of its %u bytes are missing", b.missing, b.length);
    return text;
}

// Returns one object for the "blocks" array. Offset, type and length are in each; the other keys
// appear only where the block has them, so a reader must expect them to be absent. Types 0 and 7
// add nothing of their own.
std::string block_json(const VocBlockInfo& b)
{
    std::string j = format("{\"offset\":%lld,\"type\":%u,\"length\":%u", static_cast<long long>(b.offset), b.type, b.length);
    // Each added key brings its comma in front, which works because the object already opens with
    // three fields.
    const auto add = [&j](const char* key, const std::string& value) {
        j.append(",\"").append(key).append("\":").append(value);
    };
    const bool sound = b.type == 1 || b.type == 2 || b.type == 9;
    if (b.too_short) {
        add("too_short", "true");
    } else if (sound || b.type == 3 || b.type == 8) {
        if (sound)
            add("played", json_bool(b.played));
        if (b.type == 1)
            add("extended", json_bool(b.extended));
        // A continuation that does not play has no sound before it to take a rate or codec from,
        // so these are left out. Silence has a rate but neither channels nor codec.
        if (b.type != 2 || b.played) {
            add("rate", std::to_string(b.rate));
            if (b.type != 3) {
                add("channels", std::to_string(b.channels));
                add("codec", quoted(voc_codec_name(b.codec)));
            }
        }
        // The raw number is given beside the codec's name only when the codec is not known, as the
        // name alone would not tell which it was.
        if (b.codec == VocCodec::unsupported && b.type != 2 && b.type != 3)
            add(b.type == 9 ? "codec_number" : "pack", std::to_string(b.value));
        // Silence is tested by type because it gets no "played" key, yet has a length in samples.
        if (b.played || b.type == 3) {
            add("samples", std::to_string(b.samples));
            add("seconds", json_number(b.seconds));
        }
    } else if (b.type == 4) {
        add("marker", std::to_string(b.value));
    } else if (b.type == 5) {
        add("text", quoted(dos_text(b.text)));
    } else if (b.type == 6) {
        add("count", std::to_string(b.value));
        add("endless", json_bool(b.value == 0xFFFF));
    }
    if (b.missing > 0)
        add("missing", std::to_string(b.missing));
    return j + "}";
}

// What the walk found at its end, for the plain layout ("" when nothing needs saying).
std::string end_text(const VocInfo& v, std::size_t blocks)
{
    // Used only where the walk stopped at something that is no numbered block; the other endings
    // are placed by block number.
    const auto at = static_cast<long long>(v.end_offset);
    switch (v.end) {
    case VocEnd::terminator:
        return v.after_end > 0 ? count_text(v.after_end, "byte") + " after the terminator" : "";
    case VocEnd::end_of_file: return format("no terminator: the file ends after block %zu", blocks);
    case VocEnd::cut_off: return format("the file is cut off inside block %zu", blocks);
    case VocEnd::cut_header: return format("the file is cut off inside the header of a block at offset %lld", at);
    case VocEnd::not_a_block:
        return format("the byte 0x%02x at offset %lld starts no block: the player stops there (", v.end_type, at) +
               count_text(v.after_end, "byte") + " from there on)";
    // A read error is not worded here: `describe_voice` reports it once the description is closed.
    case VocEnd::none:
    case VocEnd::read_error: break;
    }
    return "";
}

const char* end_json(VocEnd end)
{
    switch (end) {
    case VocEnd::terminator: return "terminator";
    case VocEnd::end_of_file: return "no_terminator";
    case VocEnd::cut_off: return "cut_off";
    case VocEnd::cut_header: return "cut_off_in_header";
    case VocEnd::not_a_block: return "not_a_block";
    case VocEnd::none:
    case VocEnd::read_error: break;
    }
    // `none` is given the same word as a read error, so "end" always has a value.
    return "read_error";
}

// Major number in the high byte, minor in the low one, padded to two digits: 0x010A gives "1.10",
// 0x0105 gives "1.05".
std::string voc_version(std::uint16_t version) { return format("%u.%02u", version >> 8, version & 0xFF); }

// Prints while it walks, so a read error can come up after half the description is out. It is
// therefore kept until `end` has closed the JSON line, and only then returned as a failure.
int describe_voice(const std::string& file, InputFile& input, Out& out)
{
    VocInfo v;
    switch (voc_info_open(v, input_stream(input), input.length)) {
    case VocOpen::ok: break;
    case VocOpen::not_voice: return fail(shown_name(file) + ": not a Creative Voice File");
    case VocOpen::read_error: return fail("cannot read " + shown_name(file));
    }
    // The cast is needed because ~ works on an int and sets the bits above 16 too. For version
    // 0x010A the sum is 0x1129. A mismatch is only reported; the blocks are walked all the same.
    const bool check_ok = v.check == static_cast<std::uint16_t>(~v.version + 0x1234);
    out.begin(file, "voice");
    if (out.json) {
        out.field("version", quoted(voc_version(v.version)));
        if (!check_ok)
            out.field("check_word", std::to_string(v.check));
        out.field("first_block", std::to_string(v.first_block));
        // Written around `field` since the array is filled piece by piece. The comma can be fixed
        // because fields were written before it, and `first_field` is already false for those
        // after the closing bracket.
        std::fputs(",\"blocks\":[", stdout);
    } else {
        std::printf("%s: voice file, version %s%s\n", shown_name(file).c_str(), voc_version(v.version).c_str(),
                    check_ok ? "" : format(" (its check word 0x%04X does not match)", v.check).c_str());
        if (v.first_block != 26)
            out.line(format("the first block is at offset %u", v.first_block));
        std::printf("  %5s %10s  %s\n", "block", "offset", "type");
    }
    VocBlockInfo b;
    std::size_t count = 0;
    // Counted from 1 like the blocks; 0 until a type-8 block is met.
    std::size_t settings = 0; // the last type-8 block
    while (voc_info_next(v, b)) {
        ++count;
        if (out.json)
            std::printf("%s%s", count > 1 ? "," : "", block_json(b).c_str());
        else
            out.block(count, b, block_details(b, settings));
        if (b.type == 8)
            settings = count;
    }
    // Must follow the loop: the seconds, the codecs, the repeat flags and the end are gathered in
    // `v` as `voc_info_next` goes through the blocks.
    const double seconds = voc_info_seconds(v);
    if (out.json) {
        std::fputs("]", stdout);
        out.field("codecs", codec_list(v.codecs, true));
        out.field("duration", json_number(seconds));
        out.field("repeats", json_bool(v.repeats));
        out.field("endless_repeat", json_bool(v.endless));
        out.field("end", quoted(end_json(v.end)));
        // The same two endings for which `end_text` counts the bytes left over; for the others the
        // key is absent.
        if (v.end == VocEnd::terminator || v.end == VocEnd::not_a_block)
            out.field("after_end", std::to_string(v.after_end));
    } else {
        if (const std::string end = end_text(v, count); !end.empty())
            out.line(end);
        out.row("codecs", codec_list(v.codecs, false));
        std::string duration = seconds_text(seconds);
        if (v.repeats)
            duration += ", repeats counted";
        if (v.endless)
            duration += ", an endless repeat counted once";
        out.row("duration", duration);
    }
    out.end();
    if (v.end == VocEnd::read_error)
        return fail("cannot read " + shown_name(file));
    return 0;
}

// ---- Music files ----

std::string cmf_version(std::uint16_t version)
{
    // Only these two versions are shown as a number, "1.0" and "1.1"; another is shown as its raw
    // word, so 0x0200 reads "0x0200".
    if (version == 0x0100 || version == 0x0101)
        return format("1.%u", version & 0xFF);
    return format("0x%04X", version);
}

std::string label_text(const CmfLabel& label, std::size_t size, const CmfHeader& header)
{
    if (label.present)
        return quoted(dos_text(label.text));
    if (label.offset == 0)
        return "none";
    // The first match wins, so the order matters. In a file of 1000 bytes whose music starts at
    // 300, offset 1200 is "outside the file" although it is also past the music's start, and 400
    // is "into the music block". What lies between header and music is called the instruments.
    const char* where = label.offset >= size                    ? "outside the file"
                        : label.offset < cmf_header_size_of(header.version) ? "into the header"
                        : label.offset >= header.music_offset   ? "into the music block"
                                                                : "into the instruments";
    return format("none (its offset %u points %s)", label.offset, where);
}

std::string channel_list(std::uint16_t channels, bool json)
{
    std::string list;
    // Bit 0 is channel 1: 0x0801 gives "1 12", or [1,12] as JSON. No bits give "" or [].
    for (int c = 0; c < 16; ++c)
        if (channels & (1u << c))
            list += (list.empty() ? "" : json ? "," : " ") + std::to_string(c + 1);
    return json ? "[" + list + "]" : list;
}

// Reads and checks the whole file before printing anything, so a refused file leaves no
// half-written description.
int describe_music(const std::string& file, InputFile& input, Out& out)
{
    if (const std::string problem = input_read_whole(input, largest_input_file); !problem.empty())
        return fail(problem);
    const std::vector<std::uint8_t>& image = input.bytes;
    CmfHeader h;
    if (const std::string problem = cmf_check(image.data(), image.size(), h); !problem.empty())
        return fail(shown_name(file) + ": " + problem);
    const CmfMusicInfo m = cmf_describe(image.data(), image.size(), h);
    const double clock = pc::card::fm_tick_rate(h.ticks_per_second);
    const double seconds = music_seconds(image.data(), image.size(), h);
    // Indexed by CmfLabelKind, so the names must stay in the order of its values.
    static constexpr const char* label_names[] = {"title", "composer", "remarks"};
    out.begin(file, "music");
    if (out.json) {
        out.field("version", quoted(cmf_version(h.version)));
        out.field("ticks_per_quarter", std::to_string(h.ticks_per_quarter));
        out.field("ticks_per_second", std::to_string(h.ticks_per_second));
        out.field("tempo", h.has_tempo ? std::to_string(h.tempo) : "null");
        // An instrument offset of 0 means there are none, whatever the count field says.
        out.field("instruments", std::to_string(h.instrument_offset != 0 ? h.instrument_count : 0));
        for (const CmfLabelKind kind : {CMF_TITLE, CMF_COMPOSER, CMF_REMARKS})
            out.field(label_names[kind], m.labels[kind].present ? quoted(dos_text(m.labels[kind].text)) : "null");
        out.field("rhythm", json_bool(m.rhythm));
        // Here drum channels are included and then listed again on their own; the plain layout
        // keeps the two groups apart.
        out.field("channels", channel_list(static_cast<std::uint16_t>(m.melodic_channels | m.drum_channels), true));
        out.field("drum_channels", channel_list(m.drum_channels, true));
        out.field("notes", std::to_string(m.notes));
        out.field("tempo_events", std::to_string(m.tempo_events));
        out.field("duration", json_number(seconds));
    } else {
        std::printf("%s: music file, version %s\n", shown_name(file).c_str(), cmf_version(h.version).c_str());
        out.row("ticks per quarter note", std::to_string(h.ticks_per_quarter));
        std::string per_second = std::to_string(h.ticks_per_second);
        // The timer's real rate is mentioned only when it is more than 0.1 % off: for 100 ticks a
        // second, by more than 0.1.
        if (std::abs(clock - h.ticks_per_second) > 0.001 * h.ticks_per_second)
            per_second += format(" (the player's timer ticks %.3f times a second for it)", clock);
        out.row("ticks per second", per_second);
        out.row("tempo", h.has_tempo ? std::to_string(h.tempo) : "none");
        out.row("instruments", h.instrument_offset != 0 ? std::to_string(h.instrument_count) : "none");
        for (const CmfLabelKind kind : {CMF_TITLE, CMF_COMPOSER, CMF_REMARKS})
            out.row(label_names[kind], label_text(m.labels[kind], image.size(), h));
        out.row("rhythm mode", m.rhythm ? "on" : "off");
        std::string channels = channel_list(m.melodic_channels, false);
        // Gives "1 2; drums 12", or "drums 12" when no melodic channel has notes.
        if (m.drum_channels != 0)
            channels += (channels.empty() ? "drums " : "; drums ") + channel_list(m.drum_channels, false);
        out.row("channels with notes", channels.empty() ? "none" : channels);
        out.row("notes", std::to_string(m.notes));
        if (m.tempo_events > 0)
            out.row("set-tempo events", std::to_string(m.tempo_events));
        out.row("duration", seconds_text(seconds));
    }
    out.end();
    return 0;
}

// One input, described; a file of neither kind is refused when it was named, and passed over
// without a word when a folder's walk found it.
int describe(const std::string& file, InputFile& input, bool json, bool named)
{
    Out out;
    out.json = json;
    switch (input_kind(input)) {
    case FileKind::voice: return describe_voice(file, input, out);
    case FileKind::music: return describe_music(file, input, out);
    case FileKind::other: break;
    }
    return named ? fail(shown_name(file) + ": not a voice or music file") : 0;
}

} // namespace

int info_command(const Arguments& args)
{
    const bool json = args.has("--json");
    int status = 0;
    // Keeps the first result that is not 0, so a later good file cannot hide a failure, and the
    // remaining files are still described.
    const auto record = [&status](int result) { status = status != 0 ? status : result; };
    FolderWalk walk;
    walk.file = [&](const std::string& path, int fd) {
        InputFile input;
        const std::string problem = input_adopt(input, path, fd);
        record(problem.empty() ? describe(path, input, json, false) : fail(problem));
    };
    // What the walk cannot read counts as a failure too, unlike a file of another kind met on the
    // way.
    walk.problem = [&](const std::string& problem) { record(fail(problem)); };
    for (const std::string& name : args.files) {
        struct stat st{};
        // "-" is ruled out first, so it is never taken for a folder of that name. When stat fails
        // the name goes on to `input_open`, whose message is then reported.
        if (name != "-" && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            // Each named folder is a walk of its own with its own record of folders entered, so a
            // folder named twice is described twice.
            walk_folder(name, args.has("-r"), walk);
            continue;
        }
        InputFile input;
        const std::string problem = input_open(input, name);
        record(problem.empty() ? describe(name, input, json, true) : fail(problem));
    }
    return status;
}

} // namespace cardkit
