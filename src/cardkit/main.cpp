// cardkit: checks the sound set-up and drives the card kit from the command line. The commands,
// their options and their usage texts stand in the table below; `cardkit --help` lists them all
// and `cardkit COMMAND --help` tells one.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cardkit/cardkit.h"
#include "pc/card/audio_output.h"
#include "version.h"

namespace cardkit {

// Returns the exit status 1, so a command can report and leave with `return fail(...)`. The prefix
// and the line end are added here, and messages carry neither.
int fail(const std::string& message)
{
    std::fprintf(stderr, "cardkit: %s\n", message.c_str());
    return 1;
}

bool dac_mode(const std::string& word, pc::card::DacMode& dac)
{
    // An unknown word leaves `dac` as it was and returns false; the caller words the error.
    if (word != "clean" && word != "card")
        return false;
    dac = word == "card" ? pc::card::DacMode::card : pc::card::DacMode::clean;
    return true;
}

} // namespace cardkit

namespace {

using namespace cardkit;

// One row describes a command completely: run() finds it by name, parses by its options, checks
// the number of files and calls its function, and the help texts are printed from the same row.
struct Command {
    const char* name;
    // More than one where a command has separate forms, as render has with -o and with -d. They
    // are also joined into the usage line of an error.
    std::vector<const char*> synopses; // the command lines after "cardkit "
    // Written in lower case and without a full stop, because the command's own help adds both. A
    // \n marks a line break for the list and becomes a space in the command's own help.
    const char* summary;               // what it does, for the list of commands
    // Ends with its own line break, or is "" where there is nothing to tell, as for status.
    const char* details;               // its options and files, for its own --help
    // What parse_arguments accepts for this command. The second member is the value's name as the
    // synopsis shows it, and nullptr for a plain switch such as --force.
    std::vector<Option> options;
    // Both bounds are inclusive and count what is left once the options are taken out. play and
    // record use files[0] without a test of their own, so their rows must ask for at least 1.
    std::size_t least_files;
    std::size_t most_files;
    int (*run)(const Arguments& args);
};

// The largest size_t, so that the test against most_files cannot fail.
constexpr std::size_t any_number = static_cast<std::size_t>(-1);

const std::vector<Command>& commands()
{
    // Built by the first call and kept until the program ends, so references to its rows stay
    // valid. The order here is the order of the list in --help, and the values in a row follow the
    // order of Command's members.
    static const std::vector<Command> table = {
        {"status", {"status"}, "the card's port, interrupt and parts, as the card-status box shows them", "", {}, 0, 0,
         status_command},
        {"play",
         {"play FILE [--dac clean|card]"},
         "plays a voice (.voc) or music (.cmf) file; Esc or Ctrl-C stops,\nP pauses, C continues",
         "  --dac clean    a voice band-limited to the output rate (the default)\n"
         "  --dac card     a voice as the card's DAC made it: each sample held at the card's\n"
         "                 own rate, then band-limited (VOXBENCH_DAC=card asks the same)\n"
         "FILE may be - for standard input.\n",
         {{"--dac", "clean|card"}},
         1,
         1,
         play_command},
        {"record",
         {"record FILE --rate HZ [--seconds S]"},
         "records 8-bit mono at HZ (4000 to 44100) until Esc, Ctrl-C or S seconds",
         "  --rate HZ      the sample rate, a whole number from 4000 to 44100\n"
         "  --seconds S    stop after S seconds (a number such as 2 or 0.5)\n"
         "A recording stopped by Esc or Ctrl-C is kept, complete. FILE may be a device or a FIFO.\n",
         {{"--rate", "HZ"}, {"--seconds", "S"}},
         1,
         1,
         record_command},
        {"render",
         {"render FILE -o OUT.wav [--rate HZ] [--native] [--dac clean|card] [--format wav|flac] [--oplog LOG]",
          "render FILE... -d DIR [--rate HZ] [--native] [--dac clean|card] [--format wav|flac] [-j N]"},
         "writes the sound of FILE to a WAV or FLAC file as fast as the machine can;\nwith -d, of every FILE into DIR",
         "  -o OUT.wav     the sound file; - for standard output\n"
         "  -d DIR         every FILE into DIR (made if missing) under its own base name,\n"
         "                 .wav or .flac for .voc or .cmf; voice and music files in any order\n"
         "  -j N           with -d, N files at once (1 to 64; the number of cores unless given)\n"
         "  --rate HZ      the output's sample rate (1000 to 384000; 44100 unless given)\n"
         "  --native       a voice file's samples as they stand, at the file's own rate\n"
         "  --dac clean    a voice band-limited to the output rate (the default)\n"
         "  --dac card     a voice as the card's DAC made it: each sample held at the card's\n"
         "                 own rate, then band-limited (VOXBENCH_DAC=card asks the same)\n"
         "  --format F     wav or flac (unless given, flac for an OUT.flac, else wav)\n"
         "  --oplog LOG    a music file's FM chip register writes, one a line, into LOG\n"
         "FILE may be - for standard input with -o. An existing output file is replaced.\n"
         "With -d, a progress line shows on a terminal; a file that fails gets one line and the\n"
         "others go on, a summary line ends the run, and the status is 1 if any file failed.\n",
         {{"-o", "OUT.wav"},
          {"-d", "DIR"},
          {"-j", "N"},
          {"--rate", "HZ"},
          {"--native", nullptr},
          {"--dac", "clean|card"},
          {"--format", "wav|flac"},
          {"--oplog", "LOG"}},
         1,
         any_number,
         render_command},
        {"join",
         {"join OUT.voc IN1.voc IN2.voc [...] [--force]"},
         "writes the voice files one after the other into OUT.voc, every block\ncopied as it stands",
         "  --force        replace OUT.voc if it exists\n"
         "OUT.voc may be - for standard output; an input may be a FIFO or -.\n",
         {{"--force", nullptr}},
         3,
         any_number,
         join_command},
        {"trim",
         {"trim IN.voc OUT.voc [--from SECONDS] [--to SECONDS] [--force]"},
         "writes the stretch of IN.voc from one time to another into OUT.voc",
         "  --from SECONDS where the stretch begins (the start unless given)\n"
         "  --to SECONDS   where it ends (the end unless given)\n"
         "  --force        replace OUT.voc if it exists\n"
         "IN.voc may be - or a FIFO; OUT.voc may be - for standard output.\n",
         {{"--from", "SECONDS"}, {"--to", "SECONDS"}, {"--force", nullptr}},
         2,
         2,
         trim_command},
        {"encode",
         {"encode IN OUT.voc --codec C [--rate HZ] [--channels 1|2] [--force]"},
         "makes a voice file from a WAV, FLAC, Ogg or other sound file; C is\npcm8, pcm16, alaw, mulaw, adpcm4, "
         "adpcm2.6 or adpcm2",
         "  --codec C      pcm8, pcm16, alaw, mulaw, adpcm4, adpcm2.6 or adpcm2\n"
         "  --rate HZ      the voice file's sample rate (the input's unless given)\n"
         "  --channels N   1 or 2 (the input's, at most 2, unless given)\n"
         "  --force        replace OUT.voc if it exists\n"
         "OUT.voc may be - for standard output.\n",
         {{"--codec", "C"}, {"--rate", "HZ"}, {"--channels", "1|2"}, {"--force", nullptr}},
         2,
         2,
         encode_command},
        {"info",
         {"info [--json] [-r] FILE|FOLDER..."},
         "what voice and music files hold: blocks, codecs, labels, notes and the\nlength as played, file by file "
         "through folders; --json: one JSON\nobject a line per file",
         "  --json         one JSON object a line per file\n"
         "  -r             a FOLDER's sub-folders too, depth first in name order\n"
         "FILE may be - for standard input. A FOLDER's voice and music files are\n"
         "described in name order, its other files passed over; without -r only its\n"
         "own files, with -r its sub-folders' too (links followed, no folder twice).\n",
         {{"--json", nullptr}, {"-r", nullptr}},
         1,
         any_number,
         info_command},
        {"extract",
         {"extract FILE|FOLDER... [-d DIR] [--list] [--json] [-r]"},
         "writes every voice and music stream inside game files, programs,\narchives and disk images to files of their own",
         "  -d DIR         where the streams go (the current folder unless given); a stream is\n"
         "                 DIR/FILE@0xOFFSET.voc or .cmf, a member of an archive that is a stream\n"
         "                 whole DIR/ARCHIVE/MEMBER\n"
         "  --list         writes nothing: one line a stream, where it is, its length, kind,\n"
         "                 codecs and duration\n"
         "  --json         one JSON object a line a stream\n"
         "  -r             searches the folders inside a FOLDER too\n"
         "Archives and disk images are opened: zip, 7z, rar, lha/lzh, cab, tar, cpio, ar, xar and\n"
         "ISO 9660, also behind gzip, bzip2, xz, lzma, zstd, lz4 or compress, and a single file\n"
         "behind one of those; archives inside them too, four levels deep. FILE may be -.\n"
         "Exit status 0 when a stream was found and every file could be read.\n",
         {{"-d", "DIR"}, {"--list", nullptr}, {"--json", nullptr}, {"-r", nullptr}},
         1,
         any_number,
         extract_command},
        {"export",
         {"export SONG.cmf SONG.mid [--force]"},
         "writes a music file as a standard MIDI file that plays as the card\nplays it, the drums on channel 10",
         "  --force        replace SONG.mid if it exists\n"
         "SONG.cmf may be - for standard input, SONG.mid - for standard output.\n",
         {{"--force", nullptr}},
         2,
         2,
         export_command},
        {"import",
         {"import SONG.mid NEW.cmf --instruments BANK [--rhythm on|off|auto] [--force]"},
         "makes a music file from a standard MIDI file (format 0 or 1) with the\ninstruments of BANK: a music file, an "
         ".ibk or .bnk bank, an .sbi instrument,\na GENMIDI lump (.op2) or a Doom .wad file",
         "  --instruments BANK  a music file, an instrument bank (.ibk, .bnk), an instrument (.sbi),\n"
         "                      a GENMIDI lump (.op2) or a .wad file that holds one\n"
         "  --rhythm on|off     channel 10 on the card's five drums (on), or left out (off)\n"
         "  --rhythm auto       the drums where they play more notes than their three voices\n"
         "                      cut short (the default); a GENMIDI bank's own percussion\n"
         "                      instruments where it has them\n"
         "  --force             replace NEW.cmf if it exists\n"
         "SONG.mid may be - for standard input. A MIDI file written by export comes back\n"
         "as the music file it was made from.\n",
         {{"--instruments", "BANK"}, {"--rhythm", "on|off|auto"}, {"--force", nullptr}},
         2,
         2,
         import_command},
    };
    return table;
}

// Ends both the list of commands and the help of a single command.
constexpr const char* footer =
    "Options may come anywhere among the files; -- ends them; --opt=value is --opt value.\n"
    "Environment: BLASTER (the card's port and interrupt, default A220 I7), SDL_AUDIODRIVER\n"
    "(dummy: silent; disk: to the file SDL_DISKAUDIOFILE).\n"
    "Exit status: 0 on success, 1 with one line on standard error otherwise.\n"
    "The manual: man cardkit\n";

// A text of several lines, each after the first indented by `indent` spaces.
std::string indented(const char* text, int indent)
{
    // The spaces go in right behind a line break: "a\nb" with an indent of 2 becomes "a\n  b". The
    // first line is left to the caller, who has already placed it.
    std::string out;
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '\n')
            out.append(static_cast<std::size_t>(indent), ' ');
    }
    return out;
}

void print_all_help()
{
    std::fputs("Usage: cardkit COMMAND [ARGUMENTS]\n"
               "Checks the sound set-up and drives voxbench's sound card kit from the command line.\n\n",
               stdout);
    for (const Command& c : commands()) {
        // The summary is printed after every synopsis, so it appears twice for a command with two
        // forms.
        for (const char* synopsis : c.synopses) {
            // A short synopsis shares its line with the summary: two spaces and a field of 12 put
            // the summary at column 14, which is the indent of its further lines. At 12 characters
            // the field would be full and no gap left, so from there on the summary goes on a line
            // of its own, 16 spaces in.
            if (std::strlen(synopsis) < 12)
                std::printf("  %-12s%s\n", synopsis, indented(c.summary, 14).c_str());
            else
                std::printf("  %s\n                %s\n", synopsis, indented(c.summary, 16).c_str());
        }
    }
    std::fputs("  --help        this text; cardkit COMMAND --help tells one command\n"
               "  --version     the version and build\n\n",
               stdout);
    std::fputs(footer, stdout);
}

void print_command_help(const Command& c)
{
    // After the first synopsis the word gives way to six spaces, its own length, so that the
    // command lines stand under each other.
    const char* lead = "Usage:";
    for (const char* synopsis : c.synopses) {
        std::printf("%s cardkit %s\n", lead, synopsis);
        lead = "      ";
    }
    // A copy, because the table's text is constant and is changed here into one sentence.
    std::string summary = c.summary;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    for (char& ch : summary)
        if (ch == '\n')
            ch = ' ';
    std::printf("%s.\n\n%s", summary.c_str(), c.details);
    // Details end their last line themselves, so one more line break makes the blank line before
    // the footer. With empty details the two breaks after the summary have already made it.
    if (*c.details)
        std::fputc('\n', stdout);
    std::fputs(footer, stdout);
}

std::string usage_of(const Command& c)
{
    std::string usage = "usage:";
    for (const char* synopsis : c.synopses)
        usage += std::string(usage.size() > 6 ? " | " : " ") + "cardkit " + synopsis;
    return usage;
}

// Takes the words after the program's name and returns the exit status.
int run(const std::vector<std::string>& words)
{
    if (words.empty())
        return fail("usage: cardkit COMMAND [ARGUMENTS] (cardkit --help lists the commands)");
    const std::string& name = words[0];
    // Recognised only when it stands alone. With further words it is looked up as a command and
    // ends in the "unknown command" message; the same goes for --version.
    if (name == "--help" && words.size() == 1) {
        print_all_help();
        return 0;
    }
    if (name == "--version" && words.size() == 1) {
        std::printf("cardkit %s (voxbench), build %s\n", VOX_VERSION, VOX_BUILD_LABEL);
        return 0;
    }
    // Names must match in full, so a shortened name is not accepted. The first row that matches
    // settles the outcome, since all paths behind the test return.
    for (const Command& c : commands()) {
        if (name != c.name)
            continue;
        Arguments args;
        // Parses the words behind the command's name against this row's options. The problem and
        // the usage are joined by a semicolon to stay within a single line of error output.
        if (const std::string problem = parse_arguments({words.begin() + 1, words.end()}, c.options, args); !problem.empty())
            return fail(problem + "; " + usage_of(c));
        // Comes before the files are counted, so that `cardkit join --help` works without the
        // three files join asks for.
        if (args.help) {
            print_command_help(c);
            return 0;
        }
        // For join the least is 3, the output and two inputs: with one input it prints the usage
        // and ends with status 1, before any of the files is opened.
        if (args.files.size() < c.least_files || args.files.size() > c.most_files)
            return fail(usage_of(c));
        return c.run(args);
    }
    // Reached when no row has the name; a word that begins with a dash ends here too, as the
    // command has to come first.
    return fail("unknown command " + name + " (cardkit --help lists the commands)");
}

} // namespace

int main(int argc, char** argv)
{
    // argv[0] is left out. Called without arguments the range is empty, and run answers with the
    // usage.
    int status = run(std::vector<std::string>(argv + 1, argv + argc));
    // What went to standard output must have arrived: a full disk or a closed pipe is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        // Kept before the calls below, which may change errno.
        const int error = errno;
        std::clearerr(stdout);
        status = fail(std::string("cannot write standard output: ") + std::strerror(error));
    }
    // Reached after a failed command as well, since fail returns its status instead of ending the
    // program.
    pc::audio::close_output();
    return status;
}
