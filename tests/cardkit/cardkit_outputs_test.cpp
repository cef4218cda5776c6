// Where cardkit's commands write, as a script meets it: through symbolic links, FIFOs, devices
// and standard output as into a file, never over one of their inputs, nothing left behind by a
// command that fails; and inputs from standard input and FIFOs read as files are.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cardkit_fixture.h"
#include "sound/cmf_test_support.h"

using namespace cardkit_test;

namespace {

class Outputs : public Cardkit {
protected:
    void SetUp() override
    {
        Cardkit::SetUp();
        write_bytes(path("A.VOC"), read_bytes(data_file("voc/pcm_s16le_mono.voc")));
        write_bytes(path("B.VOC"), read_bytes(data_file("voc/jetpack-adpcm2.voc")));
        const Bytes song = {0x00, 0xC0, 1, 0x00, 0x90, 60, 100, 0x30, 0x90, 64, 100, 0x30, 0x80, 60, 0, 0x00, 0x80, 64, 0, 0x00, 0xFF, 0x2F, 0x00};
        write_bytes(path("S.CMF"), cmf_file(song, {0x0101, 48, 96, 2, {}}));
        ASSERT_EQ(in_dir("render B.VOC -o IN.WAV --native").status, 0);
        ASSERT_EQ(in_dir("export S.CMF S.MID").status, 0);
    }
    // cardkit run in the test's folder, so that the arguments name its files as they stand.
    Result in_dir(const std::string& arguments) const { return run("cd '" + dir.string() + "' && \"$CARDKIT\" " + arguments); }
    Result in_dir_quietly(const std::string& arguments) const { return in_dir(arguments + " </dev/null"); }
    bool is(const std::string& name, mode_t type) const
    {
        struct stat st{};
        return ::lstat(path(name).c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
    }
};

// A command that writes OUT, for every command that writes.
struct Writer {
    const char* name;
    std::string arguments;
    bool wav = false; // a WAV file's sizes are unknown to a FIFO
};

std::string with_output(std::string arguments, const std::string& output)
{
    arguments.replace(arguments.find("OUT"), 3, output);
    return arguments;
}

const Writer writers[] = {
    {"render voice", "render A.VOC -o OUT", true},
    {"render music", "render S.CMF -o OUT --rate 11025", true},
    {"encode", "encode IN.WAV OUT --codec adpcm4 --force"},
    {"join", "join OUT A.VOC B.VOC --force"},
    {"trim", "trim B.VOC OUT --from 0.5 --to 1 --force"},
    {"export", "export S.CMF OUT --force"},
    {"import", "import S.MID OUT --instruments S.CMF --force"},
};

// The same file but for a WAV file's two sizes, which a stream cannot have filled in.
Bytes sizes_as_in(Bytes wav, const Bytes& reference)
{
    for (const std::size_t at : {4, 40})
        for (std::size_t i = at; i < at + 4 && i < wav.size() && i < reference.size(); ++i)
            wav[i] = reference[i];
    return wav;
}

TEST_F(Outputs, LinksFifosAndStandardOutputAreWrittenThroughAsAFileIs)
{
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        ASSERT_EQ(in_dir_quietly(with_output(w.arguments, "REF")).status, 0);
        const Bytes reference = read_bytes(path("REF"));
        ASSERT_GT(reference.size(), 20u);
        const auto before = names();

        // A link to a file: the file is replaced, the link stays a link to it.
        write_bytes(path("REAL"), {'o', 'l', 'd'});
        ASSERT_EQ(::symlink("REAL", path("LINK").c_str()), 0);
        Result r = in_dir_quietly(with_output(w.arguments, "LINK"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(is("LINK", S_IFLNK));
        EXPECT_EQ(read_bytes(path("REAL")), reference);

        // A link to nothing yet: the file it names is made.
        ASSERT_EQ(::symlink("MADE", path("DANGLING").c_str()), 0);
        r = in_dir_quietly(with_output(w.arguments, "DANGLING"));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(is("DANGLING", S_IFLNK));
        EXPECT_EQ(read_bytes(path("MADE")), reference);

        // A FIFO stays a FIFO, and what comes out of it is the file.
        ASSERT_EQ(::mkfifo(path("FIFO").c_str(), 0600), 0);
        r = run("cd '" + dir.string() + "' && { cat FIFO > GOT & \"$CARDKIT\" " + with_output(w.arguments, "FIFO") +
                " </dev/null; status=$?; wait; exit $status; }");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(is("FIFO", S_IFIFO));
        EXPECT_EQ(w.wav ? sizes_as_in(read_bytes(path("GOT")), reference) : read_bytes(path("GOT")), reference);
        if (w.wav) {
            const Bytes got = read_bytes(path("GOT"));
            EXPECT_EQ(Bytes(got.begin() + 40, got.begin() + 44), (Bytes{0xFF, 0xFF, 0xFF, 0xFF})); // length unknown
        }

        // Standard output redirected to a file is the file; what the command says goes to stderr.
        r = in_dir_quietly(with_output(w.arguments, "-") + " > STD");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(path("STD")), reference);

        // Nothing else appeared: no temporary file is left anywhere.
        for (const char* name : {"REAL", "LINK", "MADE", "DANGLING", "FIFO", "GOT", "STD"})
            fs::remove(path(name));
        EXPECT_EQ(names(), before);
    }
}

TEST_F(Outputs, AFullDiskIsAFailureThatSaysSo)
{
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const Result r = in_dir_quietly(with_output(w.arguments, "/dev/full"));
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(one_line(r.err)) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
    struct stat st{};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)); // written through, never replaced

    // What a command prints on standard output counts too.
    for (const char* arguments : {"info A.VOC S.CMF", "info --json A.VOC", "--help", "render --help"}) {
        SCOPED_TRACE(arguments);
        const Result r = in_dir_quietly(std::string(arguments) + " > /dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "cardkit: cannot write standard output: No space left on device\n");
    }
}

TEST_F(Outputs, AnOutputThatIsOneOfTheInputsIsRefused)
{
    ASSERT_EQ(::symlink("A.VOC", path("A-LINK.VOC").c_str()), 0);
    ASSERT_EQ(::link(path("S.CMF").c_str(), path("S-HARD.CMF").c_str()), 0);
    const char* cases[] = {
        "render A.VOC -o A.VOC",
        "render A.VOC -o A-LINK.VOC",
        "render S.CMF -o S-HARD.CMF",
        "render S.CMF -o NEW.WAV --oplog S.CMF",
        "render S.CMF -o A.VOC --oplog A.VOC",
        "render - -o A.VOC < A.VOC",
        "encode IN.WAV IN.WAV --codec pcm8 --force",
        "join A.VOC A.VOC B.VOC --force",
        "join A-LINK.VOC B.VOC A.VOC --force",
        "trim A.VOC A-LINK.VOC --force",
        "export S.CMF S.CMF --force",
        "export S.CMF S-HARD.CMF --force",
        "import S.MID S.CMF --instruments S.CMF --force",
        "import S.MID S.MID --instruments S.CMF --force",
    };
    const auto before = names();
    std::vector<Bytes> contents;
    for (const std::string& name : before)
        contents.push_back(read_bytes(path(name)));
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        const Result r = in_dir(arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(one_line(r.err)) << r.err;
        EXPECT_NE(r.err.find(" is one of the inputs; the output must be another file"), std::string::npos) << r.err;
        EXPECT_EQ(names(), before);
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(read_bytes(path(before[i])), contents[i]) << before[i];
    }
}

TEST_F(Outputs, ACommandThatFailsLeavesNoNewFile)
{
    const auto before = names();
    for (const char* arguments : {"render S.CMF -o NEW.WAV --oplog /dev/full", "render S.CMF -o NEW.WAV --oplog NO/LOG",
                                  "render NONE.VOC -o NEW.WAV", "render A.VOC -o NEW.WAV --oplog LOG",
                                  "encode NONE.WAV NEW.VOC --codec pcm8", "join NEW.VOC A.VOC S.CMF", "export A.VOC NEW.MID"}) {
        SCOPED_TRACE(arguments);
        const Result r = in_dir_quietly(arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(one_line(r.err)) << r.err;
        EXPECT_EQ(names(), before);
    }
    for (const char* rate : {"3999", "44101", "0x1F40"}) {
        const Result r = run_with("SDL_AUDIODRIVER=dummy", "record '" + path("NEW.VOC") + "' --rate " + rate);
        EXPECT_EQ(r.err, "cardkit: --rate takes a whole number of Hz from 4000 to 44100\n");
        EXPECT_EQ(names(), before);
    }
}

TEST_F(Outputs, ARecordingGoesThroughLinksAndFifos)
{
    Bytes microphone(8000);
    for (std::size_t i = 0; i < microphone.size(); ++i)
        microphone[i] = static_cast<std::uint8_t>(i % 200 + 20);
    write_bytes(path("mic.raw"), microphone);
    const std::string record = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOINFILE=mic.raw SDL_DISKAUDIOFILE=played.raw \"$CARDKIT\" record ";
    ASSERT_EQ(::symlink("TAKE.VOC", path("LINK.VOC").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("FIFO").c_str(), 0600), 0);
    for (const auto& [output, read_back] : {std::pair{"LINK.VOC", "TAKE.VOC"}, std::pair{"FIFO", "GOT.VOC"}}) {
        SCOPED_TRACE(output);
        const Result r = run("cd '" + dir.string() + "' && { cat FIFO > GOT.VOC & " + record + output +
                             " --rate 8000 --seconds 0.3 </dev/null; status=$?; [ " + output +
                             " = FIFO ] || echo > FIFO; wait; exit $status; }");
        EXPECT_EQ(r.status, 0) << r.err;
        const Decoded d = decode(read_bytes(path(read_back)));
        ASSERT_EQ(d.open, sound::VocOpen::ok);
        EXPECT_FALSE(d.failed);
        EXPECT_GT(d.all().size(), 1000u);
    }
    EXPECT_TRUE(is("LINK.VOC", S_IFLNK));
    EXPECT_TRUE(is("FIFO", S_IFIFO));
}

TEST_F(Outputs, StandardInputAndFifosAreReadAsTheFilesAre)
{
    // A voice file whose middle part plays three times: playing it goes back in the file.
    const Bytes tone = {0x9C, 0x00, 0x80, 0xC0, 0xFF, 0xC0, 0x80, 0x40, 0x00, 0x40, 0x80, 0xC0};
    write_bytes(path("REPEAT.VOC"), VocBuilder()
                                        .block(1, cat({Bytes{0x9C, 0x00}, tone}))
                                        .block(6, le16(2))
                                        .block(2, Bytes(tone.rbegin(), tone.rend()))
                                        .block(7, {})
                                        .end()
                                        .bytes);
    ASSERT_EQ(::mkfifo(path("FIFO").c_str(), 0600), 0);
    struct Case {
        std::string from_pipe; // a shell line that writes OUT
        std::string from_file; // the arguments that write REF
    };
    const Case cases[] = {
        {"\"$CARDKIT\" render - -o OUT < A.VOC", "render A.VOC -o REF"},
        {"cat REPEAT.VOC | \"$CARDKIT\" render - -o OUT", "render REPEAT.VOC -o REF"},
        {"cat S.CMF | \"$CARDKIT\" render - -o OUT --rate 11025", "render S.CMF -o REF --rate 11025"},
        {"cat B.VOC > FIFO & \"$CARDKIT\" render FIFO --native -o OUT", "render B.VOC --native -o REF"},
        {"cat S.CMF | \"$CARDKIT\" export - OUT", "export S.CMF REF"},
        {"cat S.MID | \"$CARDKIT\" import - OUT --instruments S.CMF", "import S.MID REF --instruments S.CMF"},
        {"cat B.VOC | \"$CARDKIT\" join OUT A.VOC - REPEAT.VOC", "join REF A.VOC B.VOC REPEAT.VOC"},
        {"cat A.VOC > FIFO & \"$CARDKIT\" join OUT FIFO B.VOC", "join REF A.VOC B.VOC"},
        {"cat B.VOC | \"$CARDKIT\" trim - OUT --from 0.25 --to 1.5", "trim B.VOC REF --from 0.25 --to 1.5"},
        {"cat B.VOC > FIFO & \"$CARDKIT\" trim FIFO OUT --to 1", "trim B.VOC REF --to 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from_pipe);
        Result r = in_dir_quietly(c.from_file);
        ASSERT_EQ(r.status, 0) << r.err;
        r = run("cd '" + dir.string() + "' && { " + c.from_pipe + "; status=$?; wait; exit $status; }");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_bytes(path("OUT")), read_bytes(path("REF")));
        fs::remove(path("OUT"));
        fs::remove(path("REF"));
    }

    // A pipe that holds neither kind is refused as a file is.
    const Result r = in_dir("render - -o OUT < IN.WAV");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cardkit: -: not a voice or music file\n");
}

} // namespace
