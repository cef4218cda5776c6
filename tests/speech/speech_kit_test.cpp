// The speech kit for real: sbtalker, say and remove through espeak-ng and the audio output, and
// hello driving them, with SDL's disk driver recording what was said.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Ends in a slash so that a tool's name can follow directly; the tests put single quotes around
// the whole path.
const std::string kit = std::string(VOX_BUILD_DIR) + "/sound/sbtalker/";

// A status of -1 also stands for a command that did not exit normally, so it cannot be mistaken
// for an exit code.
struct Outcome {
    int status = -1;
    std::string out;
};

class SpeechKit : public testing::Test {
protected:
    fs::path folder;
    std::string environment;

    void SetUp() override
    {
        // A name that fits 8.3, so that hello's DOS path of it is the folder itself.
        std::string pattern = (fs::temp_directory_path() / "vsXXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, which is why pattern is a writable
        // string and not a constant.
        folder = ::mkdtemp(pattern.data());
        // Each test has its own runtime folder, so the driver's mark is its own.
        environment = "XDG_RUNTIME_DIR='" + folder.string() + "' SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" +
                      (folder / "said.raw").string() + "' ";
        std::ofstream(folder / "greet.txt") << "Hello. The sound workbench is speaking to you.\r\n";
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs one shell command in the test's folder and collects everything it prints before asking
    // for its exit status. The cd makes plain names such as greet.txt work, and 2>&1 brings error
    // messages into out as well.
    Outcome run(const std::string& command)
    {
        Outcome r;
        const std::string line = "cd '" + folder.string() + "' && " + environment + command + " 2>&1";
        FILE* p = popen(line.c_str(), "r");
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p))
            r.out += buffer;
        const int status = pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    // The recorded output: 16-bit stereo at 44100 Hz.
    std::vector<std::int16_t> said()
    {
        // If nothing was recorded and the file is missing, the stream yields no bytes and the
        // result is empty, which counts as zero seconds of sound.
        std::ifstream in(folder / "said.raw", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Whole samples only: the division drops an odd byte at the end.
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    // Counts the 10 ms windows whose root mean square level is above 500 and adds them up, so 120
    // loud windows give 1.2 seconds wherever they lie. Pauses between words do not count, and
    // neither does an incomplete window at the end.
    static double seconds_of_sound(const std::vector<std::int16_t>& samples)
    {
        // Frames in 10 ms windows whose level is well above silence.
        constexpr std::size_t window = 441 * 2;
        std::size_t loud = 0;
        for (std::size_t i = 0; i + window <= samples.size(); i += window) {
            double sum = 0;
            for (std::size_t k = i; k < i + window; ++k)
                sum += double(samples[k]) * samples[k];
            if (std::sqrt(sum / window) > 500)
                ++loud;
        }
        return loud * 0.01;
    }
};

TEST_F(SpeechKit, SayRefusesUntilTheDriverIsLoaded)
{
    const Outcome r = run("'" + kit + "say' greet.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not loaded"), std::string::npos) << r.out;
    // Either no file or an empty one will do; existence is asked first because file_size throws
    // for a missing file.
    EXPECT_FALSE(fs::exists(folder / "said.raw") && fs::file_size(folder / "said.raw") > 0);
}

TEST_F(SpeechKit, LoadSpeakRemove)
{
    Outcome r = run("'" + kit + "sbtalker' /dBLASTER");
    ASSERT_EQ(r.status, 0) << r.out;
    r = run("'" + kit + "say' greet.txt");
    ASSERT_EQ(r.status, 0) << r.out;
    const double sound = seconds_of_sound(said());
    EXPECT_GT(sound, 1.0) << "a sentence of speech";
    EXPECT_LT(sound, 6.0);
    r = run("'" + kit + "remove'");
    EXPECT_EQ(r.status, 0) << r.out;
    // The same command succeeded a moment ago, so the only thing that can have changed its result
    // is the removal.
    r = run("'" + kit + "say' greet.txt");
    EXPECT_EQ(r.status, 1) << "unloaded again";
}

TEST_F(SpeechKit, ClearMessagesForBadArguments)
{
    // The driver is loaded first, so that say fails over its argument and not because the driver
    // is absent.
    ASSERT_EQ(run("'" + kit + "sbtalker' /dBLASTER").status, 0);
    Outcome r = run("'" + kit + "say' MISSING.TXT");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("file not found"), std::string::npos) << r.out;
    r = run("'" + kit + "say'");
    EXPECT_EQ(r.status, 1);
    r = run("'" + kit + "sbtalker' /dADLIB");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("unknown option"), std::string::npos);
}

TEST_F(SpeechKit, HelloSpeaksThroughTheRealKit)
{
    // SOUND joins the assignments that run puts in front, and hello gets the kit's parent folder
    // through it.
    const Outcome r = run("SOUND='" + std::string(VOX_BUILD_DIR) + "/sound' '" + VOX_BUILD_DIR + "/hello' greet.txt");
    EXPECT_EQ(r.status, 0);
    // A line of the output has to begin with the say command, and the file has to appear in it
    // after a backslash, as in a DOS path.
    EXPECT_NE(r.out.find("\nsay "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\\greet.txt"), std::string::npos) << r.out;
    EXPECT_GT(seconds_of_sound(said()), 1.0) << r.out;
    EXPECT_EQ(run("'" + kit + "say' greet.txt").status, 1) << "hello removed the driver afterwards";
}

} // namespace
