// cardkit extract as a user runs it: the real game containers and archives and what they hold,
// containers and archives made here, hostile archives, and files that hold no stream.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "cardkit_fixture.h"
#include "sound/cmf_test_support.h"

using namespace cardkit_test;

namespace {

// Runs the extract command on containers, archives and ordinary files, and checks what it lists,
// what it writes and what it refuses. Most inputs are built in the test's folder from the small
// streams of voice_stream and music_stream, set among filler bytes or packed with the system's
// archive tools; the first test instead reads shared data and its table of expected streams.
// in_dir runs the tool alone, shell runs any line there. Results are read back through field and
// lines_of, and written files are compared by bytes or by hash.
class Extract : public Cardkit {
protected:
    Result in_dir(const std::string& arguments) const
    {
        return run("cd '" + dir.string() + "' && \"$CARDKIT\" " + arguments + " </dev/null");
    }
    // A shell line run in the test's folder.
    Result shell(const std::string& line) const { return run("cd '" + dir.string() + "' && " + line); }
    std::string sha256(const std::string& file) const
    {
        const Result r = shell("sha256sum '" + file + "'");
        // sha256sum prints the digest first, 64 hex digits, then the name. If it fails, the output
        // is empty and so is the result, which then matches no expected hash.
        return r.out.substr(0, 64);
    }
};

// The value of a field of one JSON line of extract --json: a number, or a string's contents.
std::string field(const std::string& line, const std::string& name)
{
    // The quotes and the colon belong to the key, so a name that is only part of a longer one does
    // not match.
    const std::string key = "\"" + name + "\":";
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
        return "";
    std::size_t start = at + key.size();
    // A string is taken up to its next quote, with no escapes undone.
    if (line[start] == '"')
        return line.substr(start + 1, line.find('"', start + 1) - start - 1);
    // A list keeps its brackets and quotes, as in ["A.VOC"], the form in which the expected
    // members are stored.
    if (line[start] == '[')
        return line.substr(start, line.find(']', start) - start + 1);
    // A bare value ends at a comma or the closing brace: in {"offset":7,"cut":false} offset gives
    // 7 and cut gives false.
    return line.substr(start, line.find_first_of(",}", start) - start);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // The newline at the end of the text adds no empty line, and an empty text gives no lines, so
    // the size is the number of streams listed.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::string containers = std::string(VOX_SHARED_TESTDATA_DIR) + "/containers/";

std::string format_hex(std::size_t value)
{
    char text[32];
    // Lower case without leading zeros, as the tool writes offsets in file names: 100 becomes
    // 0x64.
    std::snprintf(text, sizeof text, "0x%zx", value);
    return text;
}

TEST_F(Extract, TheRealContainersAndArchivesYieldEveryStreamTheyHold)
{
    std::ifstream table(containers + "EXPECTED.tsv");
    if (!table)
        GTEST_SKIP() << "no shared test data at " << containers;
    struct Row {
        std::string members, offset, length, sha256;
    };
    // Rows are grouped by container and keep the order of the table, which must be the order in
    // which the tool lists the streams.
    std::map<std::string, std::vector<Row>> expected;
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        // Starting with one empty cell and adding one at each tab keeps empty cells in place, so
        // the column numbers below hold: "a", tab, tab, "b" gives three cells, the middle one
        // empty.
        std::vector<std::string> cells(1);
        for (const char c : line) {
            if (c == '\t')
                cells.emplace_back();
            else
                cells.back().push_back(c);
        }
        expected[cells[0]].push_back(Row{cells[2].empty() ? "[]" : "[\"" + cells[2] + "\"]", cells[3], cells[5], cells[6]});
    }
    // Naming the key is enough to enter it with no rows, which the loop takes to mean status 1 and
    // an empty folder.
    expected["Aobreja_dos-games__DYNA.EXE"]; // holds none

    for (const auto& [file, rows] : expected) {
        SCOPED_TRACE(file);
        const std::string out = path(file + ".out");
        // The tool does not make the folder given with -d, so it has to exist before the run.
        fs::create_directory(out);
        const Result r = in_dir("extract --json -d '" + out + "' '" + containers + file + "'");
        EXPECT_EQ(r.status, rows.empty() ? 1 : 0) << r.err;
        const std::vector<std::string> found = lines_of(r.out);
        // This has to be an ASSERT, since the loop below indexes found by the rows of the table.
        ASSERT_EQ(found.size(), rows.size()) << r.out;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(field(found[i], "members"), rows[i].members);
            EXPECT_EQ(field(found[i], "offset"), rows[i].offset);
            EXPECT_EQ(field(found[i], "length"), rows[i].length);
            EXPECT_EQ(field(found[i], "cut"), "false");
            EXPECT_EQ(sha256(field(found[i], "written")), rows[i].sha256) << found[i];
        }
        if (rows.empty()) {
            EXPECT_EQ(r.err, "cardkit: " + containers + file + ": no voice or music stream found\n");
            EXPECT_TRUE(fs::is_empty(out));
        }
    }
}

// A voice stream of a few blocks, and a music stream.
Bytes voice_stream(std::uint8_t tone)
{
    // The tone only makes streams differ, so that one cannot pass for another in a comparison. The
    // file header takes 26 bytes, the first block 4 + 7, the second 4 + 3 and the terminator 1: 45
    // in all.
    return VocBuilder().block(1, {0x9C, 0x00, tone, 0x80, 0x40, 0x80, tone}).block(3, {0x10, 0x00, 0x9C}).end().bytes;
}
Bytes music_stream() { return cmf_file({0x00, 0x90, 60, 100, 0x30, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, {0x0101, 48, 96, 1, {}}); }

TEST_F(Extract, StreamsAtAnyOffsetBackToBackAndCutShort)
{
    const Bytes a = voice_stream(0xC0), b = voice_stream(0x20), m = music_stream();
    // Of the 45 bytes 40 remain, which is the first 37 and 3 bytes of the second block's header.
    const Bytes cut(a.begin(), a.end() - 5); // inside the silence block, without the terminator
    write_bytes(path("GAME.DAT"), cat({Bytes(7, 'x'), a, b, Bytes(3, 0), m, Bytes(1001, 0xFF), cut}));
    const Result r = in_dir("extract -d . GAME.DAT");
    ASSERT_EQ(r.status, 0) << r.err;
    // With voice streams of 45 bytes, b starts at 7 + 45 = 52 (0x34) and the music at 7 + 45 + 45
    // + 3 = 100 (0x64).
    const std::size_t music_at = 7 + a.size() + b.size() + 3, cut_at = music_at + m.size() + 1001;
    EXPECT_EQ(read_bytes(path("GAME.DAT@0x7.voc")), a);
    // b follows a with no gap, so this name is right only if the end of a was found to the byte.
    EXPECT_EQ(read_bytes(path("GAME.DAT@" + format_hex(7 + a.size()) + ".voc")), b);
    EXPECT_EQ(read_bytes(path("GAME.DAT@" + format_hex(music_at) + ".cmf")), m);
    const Bytes cut_found = read_bytes(path("GAME.DAT@" + format_hex(cut_at) + ".voc"));
    EXPECT_EQ(cut_found, Bytes(a.begin(), a.begin() + 26 + 4 + 7)); // the last whole block
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 4u);
    // The streams are listed by rising offset, so the cut one, last in the file, is the fourth
    // line.
    EXPECT_NE(lines[3].find("  cut  -> ./GAME.DAT@" + format_hex(cut_at) + ".voc"), std::string::npos) << lines[3];
    EXPECT_NE(lines[2].find("GAME.DAT@" + format_hex(music_at) + "  music  "), std::string::npos) << lines[2];

    // The same from a pipe, listed only.
    const Result piped = shell("cat GAME.DAT | \"$CARDKIT\" extract --list -");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(lines_of(piped.out).size(), 4u);
    // Standard input is listed under the name "-".
    EXPECT_EQ(piped.out.rfind("-@0x7  voice  ", 0), 0u) << piped.out;
}

TEST_F(Extract, ArchivesInsideArchivesAndCompressedFiles)
{
    const Bytes a = voice_stream(0xC0), m = music_stream();
    fs::create_directories(path("src/sounds"));
    write_bytes(path("src/sounds/A.VOC"), a);
    write_bytes(path("src/GAME.DAT"), cat({Bytes(5, 'x'), m}));
    // A zip inside a 7z inside a tar.gz, and a gzip file of its own.
    Result r = shell("cd src && zip -qr ../inner.zip sounds GAME.DAT && cd .. && bsdtar --format 7zip -cf mid.7z inner.zip && "
                     "bsdtar -czf outer.tar.gz mid.7z && gzip -c src/sounds/A.VOC > A.VOC.gz");
    ASSERT_EQ(r.status, 0) << r.err;
    fs::create_directory(path("out"));
    r = in_dir("extract -d out outer.tar.gz A.VOC.gz");
    ASSERT_EQ(r.status, 0) << r.err;
    // Each archive on the way becomes a folder. A.VOC is one whole stream and keeps its name,
    // while the music behind five filler bytes gets its offset and an extension of its own.
    EXPECT_EQ(read_bytes(path("out/outer.tar.gz/mid.7z/inner.zip/sounds/A.VOC")), a);
    EXPECT_EQ(read_bytes(path("out/outer.tar.gz/mid.7z/inner.zip/GAME.DAT@0x5.cmf")), m);
    EXPECT_EQ(read_bytes(path("out/A.VOC.gz/A.VOC")), a);
    EXPECT_NE(r.out.find("outer.tar.gz::mid.7z::inner.zip::sounds/A.VOC@0x0  voice"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");

    // Four archives deep are opened; a fifth is searched as it stands.
    r = shell("cp inner.zip l1.zip && for i in 1 2 3 4; do zip -q0 l$((i+1)).zip l$i.zip; done");
    // l1.zip is a copy of inner.zip and each later one stores the one before it. In l4.zip the
    // sounds therefore lie four archives deep, and in l5.zip l1.zip is the fifth.
    ASSERT_EQ(r.status, 0) << r.err;
    r = in_dir("extract --list l4.zip l5.zip");
    EXPECT_NE(r.out.find("l4.zip::l3.zip::l2.zip::l1.zip::sounds/A.VOC@0x0"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("l5.zip::l4.zip::l3.zip::l2.zip::l1.zip: an archive inside 4 others is not opened"), std::string::npos)
        << r.err;
    // The status is 1 although l4.zip gave its stream: one archive left unopened is enough.
    EXPECT_EQ(r.status, 1);
}

TEST_F(Extract, AHostileArchiveWritesNothingOutsideTheFolderAndTheRunGoesOn)
{
    write_bytes(path("A.VOC"), voice_stream(0xC0));
    const std::string script = R"(
import zipfile
voc = open('A.VOC', 'rb').read()
with zipfile.ZipFile('evil.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('../../escaped.voc', voc)
    z.writestr('/etc/absolute.voc', voc)
    z.writestr('sub/../../dos.voc', voc)
    link = zipfile.ZipInfo('link.voc')
    link.external_attr = 0o120777 << 16
    z.writestr(link, '/etc/passwd')
    z.writestr('after/good.voc', voc)
    z.writestr('bomb.bin', bytes(300 << 20))
    z.writestr('never.voc', voc)
)";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Python reads it.
    std::ofstream(path("make.py")) << script;
    ASSERT_EQ(shell("/usr/bin/python3 make.py").status, 0);
    fs::create_directories(path("deep/out"));
    // Unpacked in deep/out/evil.zip, ../../escaped.voc would land in deep, which is why its names
    // are compared before and after. Counted from deep/out it would land in the test's folder,
    // which is checked as well.
    const auto outside = names_in(path("deep"));
    const Result r = in_dir("extract -d deep/out evil.zip A.VOC");
    EXPECT_EQ(r.status, 1);
    // The messages follow the order of the members. The last is caused by bomb.bin, 300 MiB of
    // zeros, which deflate shrinks far beyond 200 to 1.
    EXPECT_EQ(r.err, "cardkit: evil.zip: member ../../escaped.voc would lead out of the folder it is unpacked in: passed over\n"
                     "cardkit: evil.zip: member sub/../../dos.voc would lead out of the folder it is unpacked in: passed over\n"
                     "cardkit: evil.zip: member link.voc is a link: passed over\n"
                     "cardkit: evil.zip unpacks to more than 200 times its size (a zip bomb?): the rest of it is passed over\n");
    EXPECT_EQ(names_in(path("deep")), outside);
    // An absolute name is not refused but placed below the archive's folder, without its leading
    // slash.
    EXPECT_EQ(read_bytes(path("deep/out/evil.zip/etc/absolute.voc")), read_bytes(path("A.VOC")));
    EXPECT_EQ(read_bytes(path("deep/out/evil.zip/after/good.voc")), read_bytes(path("A.VOC")));
    EXPECT_FALSE(fs::exists(path("deep/out/evil.zip/never.voc"))); // after the bomb, nothing of that archive
    EXPECT_EQ(read_bytes(path("deep/out/A.VOC")), read_bytes(path("A.VOC"))); // the next file
    EXPECT_FALSE(fs::exists(path("escaped.voc")));
    EXPECT_FALSE(fs::exists("/etc/absolute.voc"));
    for (const auto& entry : fs::recursive_directory_iterator(path("deep/out")))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();

    // A link where a folder goes is not followed.
    fs::create_directory(path("elsewhere"));
    fs::create_directories(path("out2"));
    // The target is relative to out2 and does exist, so a tool that followed the link would
    // succeed in writing there, and the emptiness of elsewhere proves something.
    ASSERT_EQ(::symlink("../elsewhere", path("out2/evil.zip").c_str()), 0);
    const Result linked = in_dir("extract -d out2 evil.zip");
    EXPECT_NE(linked.err.find("a file or a link stands where the folder of out2/evil.zip/etc/absolute.voc goes"),
              std::string::npos)
        << linked.err;
    EXPECT_TRUE(fs::is_empty(path("elsewhere")));
}

TEST_F(Extract, NoStreamIsFoundInOrdinaryPrograms)
{
    // cardkit holds the voice file's signature itself, as a program that writes voice files does.
    for (const std::string& file : {std::string(VOX_BUILD_DIR) + "/cardkit", std::string("/usr/lib/x86_64-linux-gnu/libc.so.6"),
                                    std::string("/usr/lib/x86_64-linux-gnu/libstdc++.so.6")}) {
        // The library paths are those of one system layout; where a file is missing, it is left
        // out and the test goes on.
        if (!fs::exists(file))
            continue;
        SCOPED_TRACE(file);
        const Result r = in_dir("extract --list '" + file + "'");
        EXPECT_EQ(r.status, 1);
        // A signature with no valid stream behind it must not be listed, or the tool would find
        // streams in its own program file.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "cardkit: " + file + ": no voice or music stream found\n");
    }
}

TEST_F(Extract, FoldersAreSearchedAndWhatIsWrittenIsNotSearchedAgain)
{
    fs::create_directories(path("games/dune"));
    write_bytes(path("games/dune/MERC.PAK"), cat({Bytes(9, 1), voice_stream(0xC0)}));
    write_bytes(path("games/TOP.VOC"), voice_stream(0x20));
    write_bytes(path("games/notes.txt"), {'h', 'i'});
    fs::create_directory(path("games/found"));
    // The output folder lies inside the folder being searched. Files found through a folder keep
    // their path from the command line, hence games/found/games/dune.
    Result r = in_dir("extract -r games -d games/found");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(path("games/found/games/dune/MERC.PAK@0x9.voc")), voice_stream(0xC0));
    EXPECT_EQ(read_bytes(path("games/found/games/TOP.VOC")), voice_stream(0x20));
    // notes.txt holds no stream, yet it neither adds a line nor changes the status when other
    // files yield some.
    EXPECT_EQ(lines_of(r.out).size(), 2u) << r.out;
    r = in_dir("extract -r games -d games/found"); // again: the same, written over
    EXPECT_EQ(r.status, 0) << r.err;
    // By now found holds two streams of its own; searching it would give four lines.
    EXPECT_EQ(lines_of(r.out).size(), 2u) << r.out;
    // Without -r only the folder's own files; an output that is its input is refused.
    r = in_dir("extract games --list");
    // Only TOP.VOC lies directly in games.
    EXPECT_EQ(lines_of(r.out).size(), 1u) << r.out;
    // A file named by itself is written under its bare name, so the output would be games/TOP.VOC,
    // the input.
    r = in_dir("extract -d games games/TOP.VOC");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is one of the inputs"), std::string::npos) << r.err;
}

TEST_F(Extract, BadCommandLines)
{
    // The file x does not exist in any of these cases, so the messages about --list and the folder
    // nowhere show that both are checked before the inputs are opened.
    for (const auto& [arguments, message] : std::vector<std::pair<std::string, std::string>>{
             {"extract", "usage: cardkit extract FILE|FOLDER... [-d DIR] [--list] [--json] [-r]"},
             {"extract x --list -d out", "--list writes nothing: it takes no -d"},
             {"extract x -d nowhere", "cannot write into nowhere: No such file or directory"},
             {"extract none.dat --list", "cannot open none.dat: No such file or directory"}}) {
        SCOPED_TRACE(arguments);
        const Result r = in_dir(arguments);
        EXPECT_EQ(r.status, 1);
        // Only the first line is compared. If stderr held no newline, npos + 1 would wrap to 0 and
        // the empty text would fail the check.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "cardkit: " + message + "\n");
    }
}

} // namespace
