// cardkit's command lines as scripts write them: "--", "--opt=value", each command's own
// --help and usage, options given twice, numbers read strictly.
#include <gtest/gtest.h>

#include "cardkit_fixture.h"
#include "sound/cmf_test_support.h"

using namespace cardkit_test;

namespace {

// Checks how command lines are parsed by running the tool and comparing its exit status and exact
// messages. SetUp prepares one input of each kind the commands need: a voice file, a song, and a
// MIDI and a WAV file that the tool itself makes from those two. Most tests walk a table of cases
// through in_dir, which runs each line in the test's folder. Several cases write the same output
// name, so the loops remove it between runs.
class CommandLine : public Cardkit {
protected:
    void SetUp() override
    {
        Cardkit::SetUp();
        write_bytes(path("A.VOC"), read_bytes(data_file("voc/jetpack-adpcm2.voc")));
        write_bytes(path("S.CMF"), cmf_file({0x00, 0x90, 60, 100, 0x30, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, {0x0101, 48, 96, 2, {}}));
        // These two inputs come from the tool, so a broken export or render stops here: a fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_EQ(in_dir("export S.CMF S.MID").status, 0);
        ASSERT_EQ(in_dir("render A.VOC --native -o IN.WAV").status, 0);
    }
    Result in_dir(const std::string& arguments) const
    {
        // The dummy driver lets SDL run without a sound device. The assignment stands right before
        // the tool and holds for that one process.
        return run("cd '" + dir.string() + "' && SDL_AUDIODRIVER=dummy \"$CARDKIT\" " + arguments + " </dev/null");
    }
};

// The list serves twice: each name is asked for its help, and each is also a name that the help of
// the others must not mention.
const char* const command_names[] = {"status", "play", "record", "render", "join", "trim", "encode", "info", "export", "import"};

TEST_F(CommandLine, EachCommandTellsItsOwnUsage)
{
    for (const char* command : command_names) {
        SCOPED_TRACE(command);
        // The second form shows that --help wins over the other arguments, even for status, which
        // otherwise takes none.
        for (const std::string& help : {std::string(command) + " --help", std::string(command) + " A.VOC --help"}) {
            const Result r = in_dir(help);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind("Usage: cardkit " + std::string(command), 0), 0u) << r.out;
            EXPECT_NE(r.out.find("Exit status: 0 on success"), std::string::npos);
            for (const char* other : command_names) {
                if (std::string(other) != command) {
                    EXPECT_EQ(r.out.find("cardkit " + std::string(other)), std::string::npos) << other;
                }
            }
        }
    }
    // A wrong command line is answered with that command's usage alone, on one line.
    struct Case {
        // The message is kept without the "cardkit: " in front and the newline behind, which the
        // loop adds.
        const char* arguments;
        std::string message;
    };
    // The two forms of render are joined by " | " to stay on one line. The cases below add this
    // text after a fault in the options' form, such as an unknown, repeated or valueless one; a
    // wrong value or combination gets its message alone.
    const std::string render_usage =
        "usage: cardkit render FILE -o OUT.wav [--rate HZ] [--native] [--dac clean|card] [--format wav|flac] [--oplog LOG] | "
        "cardkit render FILE... -d DIR [--rate HZ] [--native] [--dac clean|card] [--format wav|flac] [-j N]";
    const Case cases[] = {
        {"render", render_usage},
        {"render A.VOC S.CMF -o X.WAV", "-o takes one FILE; -d DIR renders many"},
        {"render A.VOC -o X.WAV -d OUT", "-o writes one file and -d a folder of them: give one of the two"},
        {"render A.VOC -o X.WAV -j 2", "-j is for many files rendered with -d"},
        {"render A.VOC -d OUT --oplog L", "--oplog is for one file rendered with -o"},
        {"render A.VOC -d OUT -j 0", "-j takes a whole number of jobs from 1 to 64"},
        {"render A.VOC -o X.WAV --format mp3", "--format takes wav or flac"},
        {"render A.VOC -o X.WAV --dac analog", "--dac takes clean or card"},
        {"render A.VOC -o X.WAV --native --dac card", "--native writes the samples as they stand: it takes no --dac"},
        {"play A.VOC --dac=", "--dac takes clean or card"},
        {"render A.VOC -o X.WAV --loud", "unknown option --loud; " + render_usage},
        {"render A.VOC -o X.WAV -q", "unknown option -q; " + render_usage},
        {"render A.VOC -o", "-o takes OUT.wav; " + render_usage},
        {"render A.VOC -o X.WAV --native=yes", "--native takes no value; " + render_usage},
        {"render A.VOC -o X.WAV --rate 8000 --rate=9000", "--rate is given twice; " + render_usage},
        {"render A.VOC -o X.WAV -o Y.WAV", "-o is given twice; " + render_usage},
        {"join X.VOC A.VOC", "usage: cardkit join OUT.voc IN1.voc IN2.voc [...] [--force]"},
        {"export S.CMF X.MID --force --force", "--force is given twice; usage: cardkit export SONG.cmf SONG.mid [--force]"},
        {"import S.MID X.CMF --instruments S.CMF --instruments S.CMF",
         "--instruments is given twice; usage: cardkit import SONG.mid NEW.cmf --instruments BANK [--rhythm on|off|auto] [--force]"},
        {"status now", "usage: cardkit status"},
        {"dance", "unknown command dance (cardkit --help lists the commands)"},
        {"", "usage: cardkit COMMAND [ARGUMENTS] (cardkit --help lists the commands)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result r = in_dir(c.arguments);
        EXPECT_EQ(r.status, 1);
        // The whole of stderr is compared, so a second line or a longer usage text fails too.
        EXPECT_EQ(r.err, "cardkit: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(CommandLine, OptionsTakeTheirValuesAfterAnEqualsSignAndDoubleDashEndsThem)
{
    struct Case {
        std::string spaced; // writes OUT
        std::string joined; // writes OUT2, the same
    };
    // The second spelling also varies the order: trim and encode take their options before the
    // files, and -oOUT2 joins a short option to its value without an equals sign.
    const Case cases[] = {
        {"render A.VOC -o OUT --rate 22050", "render A.VOC -oOUT2 --rate=22050"},
        {"render S.CMF -o OUT --oplog LOG", "render S.CMF -o OUT2 --oplog=LOG2"},
        {"trim A.VOC OUT --from 0.5 --to 1", "trim --from=0.5 --to=1 A.VOC OUT2"},
        {"encode IN.WAV OUT --codec pcm8 --rate 8000 --channels 1", "encode --codec=pcm8 --rate=8000 --channels=1 IN.WAV OUT2"},
        {"import S.MID OUT --instruments S.CMF", "import S.MID OUT2 --instruments=S.CMF"},
        {"join OUT A.VOC A.VOC", "join -- OUT2 A.VOC A.VOC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joined);
        Result r = in_dir(c.spaced);
        ASSERT_EQ(r.status, 0) << r.err;
        r = in_dir(c.joined);
        ASSERT_EQ(r.status, 0) << r.err;
        // Equal bytes show that both spellings reached the command with the same meaning, not
        // merely that both were accepted.
        EXPECT_EQ(read_bytes(path("OUT2")), read_bytes(path("OUT")));
        // Both outputs go before the next case, so no comparison can be met by files left from the
        // one before.
        fs::remove(path("OUT"));
        fs::remove(path("OUT2"));
    }
    // Only the render case with --oplog writes these logs, and the loop leaves them in place for
    // this check.
    EXPECT_EQ(read_bytes(path("LOG2")), read_bytes(path("LOG")));

    // After "--", a name that starts with a dash is a file.
    write_bytes(path("-x.voc"), read_bytes(path("A.VOC")));
    Result r = in_dir("info -- -x.voc");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("-x.voc: voice file", 0), 0u) << r.out;
    r = in_dir("render -o OUT -- -x.voc");
    EXPECT_EQ(r.status, 0) << r.err;
    // Without "--" the same name is taken as an option, and the message quotes it whole.
    EXPECT_EQ(in_dir("info -x.voc").err,
              "cardkit: unknown option -x.voc; usage: cardkit info [--json] [-r] FILE|FOLDER...\n");
}

TEST_F(CommandLine, NumbersAreReadStrictly)
{
    struct Case {
        std::string arguments; // VALUE stands for the number
        std::string message;
    };
    const Case cases[] = {
        {"render A.VOC -o OUT --rate VALUE", "--rate takes a whole number of Hz from 1000 to 384000"},
        {"render A.VOC -d OUT -j VALUE", "-j takes a whole number of jobs from 1 to 64"},
        {"record OUT --rate VALUE", "--rate takes a whole number of Hz from 4000 to 44100"},
        {"encode IN.WAV OUT --codec pcm8 --rate VALUE", "--rate takes a whole number of Hz from 1 to 1000000"},
        {"record OUT --rate 8000 --seconds VALUE", "--seconds takes a positive number"},
        {"trim A.VOC OUT --from VALUE", "--from takes a number of seconds"},
        {"trim A.VOC OUT --to VALUE", "--to takes a number of seconds"},
    };
    for (const Case& c : cases) {
        // The inner quotes are for the shell: "' 8000'" reaches the tool with its leading space
        // and "''" as an empty argument. Several of these, such as 0x1F40, +8000, 8e3, inf and
        // nan, are forms that strtod accepts, so a plain call to it would let them through. -8000
        // must be read as the option's value, not as an option of its own.
        for (const char* value : {"0x1F40", "' 8000'", "'8000 '", "+8000", "-8000", "8e3", "''", "inf", "nan", "8,000", "1.2.3", "."}) {
            std::string arguments = c.arguments;
            // Each case holds VALUE once. Without it find returns npos and replace throws.
            arguments.replace(arguments.find("VALUE"), 5, value);
            SCOPED_TRACE(arguments);
            const Result r = in_dir(arguments);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "cardkit: " + c.message + "\n");
            // Nothing may be created before the numbers are checked, not even the folder that -d
            // names.
            EXPECT_FALSE(fs::exists(path("OUT")));
        }
    }
    // What a user types is taken.
    for (const char* arguments : {"render A.VOC -o OUT --rate 8000", "trim A.VOC OUT --from .5 --to 2.", "trim A.VOC OUT --to 0010"}) {
        SCOPED_TRACE(arguments);
        const Result r = in_dir(arguments);
        EXPECT_EQ(r.status, 0) << r.err;
        // The next command writes the same name, so it starts without an old OUT.
        fs::remove(path("OUT"));
    }
    const Result r = in_dir("render A.VOC -o OUT --rate 8000");
    ASSERT_EQ(r.status, 0);
    // The rate is read back from the WAV header, which shows that the number was used as well as
    // accepted.
    EXPECT_EQ(read_wav(path("OUT")).rate, 8000);
}

} // namespace
