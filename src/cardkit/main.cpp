// cardkit: checks the sound set-up and drives the card kit from the command line.
//   cardkit status
//   cardkit play FILE
//   cardkit record FILE --rate HZ [--seconds S]
//   cardkit render FILE -o OUT.wav [--rate HZ] [--native] [--oplog LOG]
//   cardkit join OUT.voc IN1.voc IN2.voc [...] [--force]
//   cardkit trim IN.voc OUT.voc [--from SECONDS] [--to SECONDS] [--force]
//   cardkit encode IN OUT.voc --codec C [--rate HZ] [--channels 1|2] [--force]
//   cardkit info [--json] FILE...
//   cardkit export SONG.cmf SONG.mid [--force]
//   cardkit import SONG.mid NEW.cmf --instruments BANK [--force]
//   cardkit --help | --version
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "cardkit/cardkit.h"
#include "pc/card/audio_output.h"
#include "version.h"

namespace cardkit {

// Returns the exit status 1, so that a command can report and leave in one step with `return
// fail(...)`.
int fail(const std::string& message)
{
    std::fprintf(stderr, "cardkit: %s\n", message.c_str());
    return 1;
}

// Tells the kinds apart by their opening bytes. A file too short for either signature is `other`,
// and `unreadable` is kept for one that does not open.
FileKind file_kind(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return FileKind::unreadable;
    char head[20] = {};
    in.read(head, sizeof head);
    // 19 characters of text and the 0x1A byte make the 20 compared. The count is checked first, so
    // a shorter file cannot match.
    if (in.gcount() >= 20 && std::memcmp(head, "Creative Voice File\x1A", 20) == 0)
        return FileKind::voice;
    if (in.gcount() >= 4 && std::memcmp(head, "CTMF", 4) == 0)
        return FileKind::music;
    return FileKind::other;
}

} // namespace cardkit

namespace {

// One line without a line break at its end, since fail adds the prefix and the break.
constexpr const char* usage =
    "usage: cardkit status | play FILE | record FILE --rate HZ [--seconds S] | "
    "render FILE -o OUT.wav [--rate HZ] [--native] [--oplog LOG] | join OUT.voc IN1.voc IN2.voc [...] [--force] | "
    "trim IN.voc OUT.voc [--from SECONDS] [--to SECONDS] [--force] | "
    "encode IN OUT.voc --codec C [--rate HZ] [--channels 1|2] [--force] | info [--json] FILE... | "
    "export SONG.cmf SONG.mid [--force] | import SONG.mid NEW.cmf --instruments BANK [--force]";

// cardkit --help: one line per command, then what applies to all of them.
constexpr const char* help_text =
    "Usage: cardkit COMMAND [ARGUMENTS]\n"
    "Checks the sound set-up and drives voxbench's sound card kit from the command line.\n"
    "\n"
    "  status        the card's port, interrupt and parts, as the card-status box shows them\n"
    "  play FILE     plays a voice (.voc) or music (.cmf) file; Esc or Ctrl-C stops,\n"
    "                P pauses, C continues\n"
    "  record FILE --rate HZ [--seconds S]\n"
    "                records 8-bit mono at HZ (4000 to 44100) until Esc, Ctrl-C or S seconds\n"
    "  render FILE -o OUT.wav [--rate HZ] [--native] [--oplog LOG]\n"
    "                writes the sound of FILE to a WAV file as fast as the machine can\n"
    "  join OUT.voc IN1.voc IN2.voc [...] [--force]\n"
    "                writes the voice files one after the other into OUT.voc, every block\n"
    "                copied as it stands\n"
    "  trim IN.voc OUT.voc [--from SECONDS] [--to SECONDS] [--force]\n"
    "                writes the stretch of IN.voc from one time to another into OUT.voc\n"
    "  encode IN OUT.voc --codec C [--rate HZ] [--channels 1|2] [--force]\n"
    "                makes a voice file from a WAV, FLAC, Ogg or other sound file; C is\n"
    "                pcm8, pcm16, alaw, mulaw, adpcm4, adpcm2.6 or adpcm2\n"
    "  info [--json] FILE...\n"
    "                what voice and music files hold: blocks, codecs, labels, notes and the\n"
    "                length as played; --json: one JSON object a line per file\n"
    "  export SONG.cmf SONG.mid [--force]\n"
    "                writes a music file as a standard MIDI file that plays as the card\n"
    "                plays it, the drums on channel 10\n"
    "  import SONG.mid NEW.cmf --instruments BANK [--force]\n"
    "                makes a music file from a standard MIDI file (format 0 or 1) with the\n"
    "                instruments of BANK: a music file, an .ibk bank or an .sbi instrument\n"
    "  --help        this text\n"
    "  --version     the version and build\n"
    "\n"
    "Environment: BLASTER (the card's port and interrupt, default A220 I7), SDL_AUDIODRIVER\n"
    "(dummy: silent; disk: to the file SDL_DISKAUDIOFILE).\n"
    "Exit status: 0 on success, 1 with one line on standard error otherwise.\n"
    "The manual: man cardkit\n";

// Accepts text that is a number from end to end and lies in [low, high]: "12x" stops at 'x' and is
// refused. NaN fails both comparisons, and infinity fails any finite bound. `value` is overwritten
// even when the result is false, so callers must not use it then.
bool number(const std::string& text, double low, double high, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The test for empty text is needed because strtod then leaves `end` on the terminating zero,
    // as it does after a complete number.
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

// Splits the work three ways: --help and --version when they stand alone, commands that parse
// their own arguments, and the rest, which share the option loop below. That loop only collects;
// file counts and required options are checked after it, before a command starts.
int run(const std::vector<std::string>& args)
{
    using namespace cardkit;
    if (args.empty())
        return fail(usage);
    const std::string& command = args[0];
    if (args.size() == 1 && command == "--help") {
        std::fputs(help_text, stdout);
        return 0;
    }
    if (args.size() == 1 && command == "--version") {
        std::printf("cardkit %s (voxbench), build %s\n", VOX_VERSION, VOX_BUILD_LABEL);
        return 0;
    }
    // These three get the arguments without the command's name and must branch off here, because
    // the shared loop would refuse options such as --codec.
    if (command == "encode") // options of its own
        return encode_command(std::vector<std::string>(args.begin() + 1, args.end()));
    if (command == "export")
        return export_command(std::vector<std::string>(args.begin() + 1, args.end()));
    if (command == "import")
        return import_command(std::vector<std::string>(args.begin() + 1, args.end()));
    std::vector<std::string> files;
    RenderOptions render;
    bool have_rate = false;
    double rate = 0;
    double seconds = 0;
    // The two commands of this loop that accept --force.
    const bool editing = command == "join" || command == "trim";
    bool force = false;
    bool json = false;
    double from = 0;
    // Without --to the stretch has no upper end. The option itself cannot give infinity, as its
    // limit is 1e9.
    double to = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the option's value, so the loop does not take that value for a file name
        // as well. For `record a.voc --rate 8000`, i goes from 2 to 3 and the loop then ends. Null
        // means the option came last.
        auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        if (a == "--rate") {
            const std::string* v = value();
            // The range check runs first and keeps the cast to int within bounds; the comparison
            // then refuses fractions, such as 8000.5 against 8000.
            if (!v || !number(*v, 1000, 384000, rate) || rate != static_cast<int>(rate))
                return fail("--rate takes a whole number of Hz from 1000 to 384000");
            // Noted apart from the value, because --rate is parsed for any command in this loop
            // and those without a use for it are turned away afterwards.
            have_rate = true;
        } else if (a == "--seconds" && command == "record") {
            const std::string* v = value();
            if (!v || !number(*v, 0.001, 1e7, seconds))
                return fail("--seconds takes a positive number");
        } else if (a == "-o" && command == "render") {
            const std::string* v = value();
            if (!v)
                return fail("-o takes a file name");
            render.output = *v;
        } else if (a == "--native" && command == "render") {
            render.native = true;
        } else if (a == "--oplog" && command == "render") {
            const std::string* v = value();
            if (!v)
                return fail("--oplog takes a file name");
            render.oplog = *v;
        } else if ((a == "--from" || a == "--to") && command == "trim") {
            const std::string* v = value();
            // The conditional yields a reference, so number writes straight into `from` or `to`.
            if (!v || !number(*v, 0, 1e9, a == "--from" ? from : to))
                return fail(a + " takes a number of seconds");
        } else if (a == "--force" && editing) {
            force = true;
        } else if (a == "--json" && command == "info") {
            // An option given to a command it does not belong to fails its own test above and ends
            // up here as unknown. A single "-" is too short to count as an option and becomes a
            // file name.
            json = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    if (have_rate && command != "record" && command != "render")
        return fail(usage);
    // One output and at least two inputs; the output comes first, unlike trim, where the input
    // does.
    if (command == "join" && files.size() >= 3)
        return join_command(files[0], std::vector<std::string>(files.begin() + 1, files.end()), force);
    if (command == "trim" && files.size() == 2)
        return trim_command(files[0], files[1], from, to, force);
    if (command == "info" && !files.empty())
        return info_command(files, json);
    // By now join, trim and info with a fitting number of files have returned. What is left takes
    // one file, or none for status; join and trim with a wrong count get the usage line, as does
    // info without files.
    const std::size_t wanted_files = command == "status" ? 0 : 1;
    if (editing || files.size() != wanted_files)
        return fail(usage);
    if (command == "status")
        return status_command();
    if (command == "play")
        return play_command(files[0]);
    if (command == "record") {
        if (!have_rate)
            return fail("record needs --rate HZ");
        // Without --seconds this passes 0, which run_voice takes as no time limit.
        return record_command(files[0], static_cast<int>(rate), seconds);
    }
    if (command == "render") {
        if (render.output.empty())
            return fail("render needs -o OUT.wav");
        render.input = files[0];
        // Without --rate the default in RenderOptions stands.
        if (have_rate)
            render.rate = static_cast<int>(rate);
        return render_command(render);
    }
    // Reached by an unknown command followed by exactly one file name; with any other number the
    // count check has already answered.
    return fail(usage);
}

} // namespace

int main(int argc, char** argv)
{
    // Skips the program's name, so args[0] in run is the command.
    const int status = run(std::vector<std::string>(argv + 1, argv + argc));
    std::fflush(stdout);
    // Runs after failures too, since run reports them by returning and does not exit the process.
    pc::audio::close_output();
    return status;
}
