// The programs installed as a user installs them (cmake --install into a prefix of this test's
// own): every file lands under the prefix, and each program runs from there and finds what it
// needs: the workbench its help texts, hello the speech kit, man the manual pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/tmux.h"
#include "version.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Installed : public testing::Test {
protected:
    static inline fs::path prefix;  // where the programs are installed, once for all tests
    static inline fs::path work;    // a folder for each test's files
    static inline std::string install_log;

    static void SetUpTestSuite()
    {
        // Names that fit 8.3, so that their DOS names are themselves.
        char prefix_name[] = "/tmp/viXXXXXX";
        char work_name[] = "/tmp/vwXXXXXX";
        prefix = ::mkdtemp(prefix_name);
        work = ::mkdtemp(work_name);
        const Outcome r = run("'" VOX_CMAKE "' --install '" VOX_BUILD_DIR "' --prefix '" + prefix.string() + "'");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        install_log = r.out;
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(prefix);
        fs::remove_all(work);
    }

    // Runs a shell command line in the work folder.
    static Outcome run(const std::string& command)
    {
        const fs::path out = work / "stdout", err = work / "stderr";
        const std::string line = "cd '" + work.string() + "' && { " + command + "; } >'" + out.string() + "' 2>'" +
                                 err.string() + "' </dev/null";
        const int raw = std::system(line.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_text(out);
        r.err = read_text(err);
        return r;
    }
    static std::string at(const std::string& relative) { return (prefix / relative).string(); }
};

TEST_F(Installed, EveryFileLandsUnderThePrefix)
{
    std::set<std::string> installed;
    std::istringstream lines(install_log);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(": ");
        if (line.rfind("-- Installing: ", 0) == 0 || line.rfind("-- Up-to-date: ", 0) == 0) {
            const std::string path = line.substr(colon + 2);
            EXPECT_EQ(path.rfind(prefix.string() + "/", 0), 0u) << path << " lies outside the prefix";
            installed.insert(path.substr(prefix.string().size() + 1));
        }
    }
    for (const char* file :
         {"bin/voxbench", "bin/hello", "bin/cardkit", "lib/voxbench/voxbench", "lib/voxbench/sonatm.hlp",
          "lib/voxbench/sonatp.hlp", "lib/voxbench/sonatr.hlp", "lib/voxbench/register.txt",
          "lib/voxbench/sound/sbtalker/sbtalker", "lib/voxbench/sound/sbtalker/say",
          "lib/voxbench/sound/sbtalker/remove", "share/man/man1/voxbench.1.gz", "share/man/man1/hello.1.gz",
          "share/man/man1/cardkit.1.gz", "share/doc/voxbench/copyright", "share/doc/voxbench/changelog.gz"}) {
        EXPECT_TRUE(installed.count(file)) << file << " is not installed";
        EXPECT_TRUE(fs::exists(prefix / file)) << file;
    }
    EXPECT_TRUE(fs::is_symlink(prefix / "bin/voxbench"));
    EXPECT_EQ(fs::read_symlink(prefix / "bin/voxbench"), "../lib/voxbench/voxbench") << "a link that moves with P";
}

TEST_F(Installed, ProgramsRunFromThePrefix)
{
    Outcome r = run("'" + at("bin/voxbench") + "' --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Sonatrix V1 sound workbench, version " VOX_VERSION "\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");

    r = run("SDL_AUDIODRIVER=dummy '" + at("bin/cardkit") + "' status");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Sound Blaster installed at 220 hex\n", 0), 0u) << r.out;
}

TEST_F(Installed, HelloSpeaksThroughTheInstalledSpeechKit)
{
    std::ofstream(work / "greet.txt") << "Hello. The sound workbench is installed.\n";
    const Outcome r = run("XDG_RUNTIME_DIR='" + work.string() + "' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
                          (work / "said.raw").string() + "' SOUND='" + at("lib/voxbench/sound") + "' '" +
                          at("bin/hello") + "' greet.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\nsay "), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    const std::string said = read_text(work / "said.raw");
    std::vector<std::int16_t> samples(said.size() / 2);
    std::memcpy(samples.data(), said.data(), samples.size() * 2);
    double energy = 0;
    for (std::int16_t s : samples)
        energy += double(s) * s;
    EXPECT_GT(samples.size(), 44100u) << "more than half a second of stereo";
    EXPECT_GT(std::sqrt(energy / std::max<std::size_t>(samples.size(), 1)), 100.0) << "and not silence";
}

TEST_F(Installed, ManualPagesRenderWithoutWarnings)
{
    if (run("command -v man").status != 0)
        GTEST_SKIP() << "man is not installed (tools/setup installs man-db)";
    for (const char* page : {"voxbench", "hello", "cardkit"}) {
        const std::string file = at("share/man/man1/" + std::string(page) + ".1.gz");
        const Outcome r = run("MANWIDTH=80 man --warnings -l '" + file + "'");
        EXPECT_EQ(r.status, 0) << page;
        EXPECT_EQ(r.err, "") << page;
        EXPECT_NE(r.out.find("SYNOPSIS"), std::string::npos) << page;
        EXPECT_NE(r.out.find("EXIT STATUS"), std::string::npos) << page;
    }
}

// Compressed as Debian wants it (gzip -9n): the best compression, and no file name or time stamp in
// the header, so that the same text always gives the same bytes.
TEST_F(Installed, CompressedFilesAreReproducible)
{
    for (const char* file : {"share/man/man1/voxbench.1.gz", "share/man/man1/hello.1.gz", "share/man/man1/cardkit.1.gz",
                             "share/doc/voxbench/changelog.gz"}) {
        SCOPED_TRACE(file);
        const std::string gz = read_text(prefix / file);
        ASSERT_GE(gz.size(), 10u);
        EXPECT_EQ(gz.substr(0, 3), "\x1f\x8b\x08") << "gzip, deflate";
        EXPECT_EQ(gz[3] & 0x08, 0) << "no file name";
        EXPECT_EQ(gz.substr(4, 4), std::string(4, '\0')) << "no time stamp";
        EXPECT_EQ(gz[8], 2) << "compressed with -9";
    }
    const Outcome r = run("gzip -dc '" + at("share/doc/voxbench/changelog.gz") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("voxbench (" VOX_VERSION ") ", 0), 0u) << "the latest entry is this version's: " << r.out;
}

// Started by its bare name from the PATH, through the link in bin/, with the drive map holding its
// folder (C: is the root) and with one that leaves it on no drive.
TEST_F(Installed, WorkbenchShowsItsHelpTexts)
{
    for (const std::string& drives : {std::string("C=/"), "C=" + work.string()}) {
        SCOPED_TRACE(drives);
        test::Tmux t = test::tmux_start(80, 25, {{"SDL_AUDIODRIVER", "dummy"}, {"DOSDRIVES", drives}}, work.string());
        test::tmux_line(t, "PATH='" + at("bin") + "':$PATH voxbench; echo \"exit status $?\"");
        ASSERT_TRUE(test::tmux_wait_for(t, "Sonatrix V1")) << test::tmux_screen(t);
        ASSERT_TRUE(test::tmux_wait_gone(t, "Searching for Sound card"));
        test::tmux_keys(t, {"F1"});
        EXPECT_TRUE(test::tmux_wait_for(t, "SONATRIX V1 - THE WORKBENCH")) << test::tmux_screen(t);
        test::tmux_keys(t, {"Escape"});
        ASSERT_TRUE(test::tmux_wait_gone(t, " Help "));
        EXPECT_TRUE(test::tmux_quit_workbench(t)) << test::tmux_screen(t);
        test::tmux_stop(t);
    }
}

} // namespace
