// The cardkit tool run as a user runs it: a real process in a folder of its own, its output and
// exit status; and the WAV files it writes.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sound/sound_test_support.h"

namespace cardkit_test {

using namespace sound_test;
namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    double seconds = 0;
};

class Cardkit : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "voxcardkit-XXXXXX").string();
        dir = fs::canonical(::mkdtemp(pattern.data()));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Runs a shell command line in which CARDKIT stands for the tool.
    Result run(const std::string& command) const
    {
        const std::string line = "CARDKIT='" + std::string(VOX_BUILD_DIR) + "/cardkit'; { " + command + "; } >'" +
                                 path("stdout") + "' 2>'" + path("stderr") + "'";
        const auto start = std::chrono::steady_clock::now();
        const int raw = std::system(line.c_str());
        Result r;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        const Bytes out = read_bytes(path("stdout")), err = read_bytes(path("stderr"));
        r.out.assign(out.begin(), out.end());
        r.err.assign(err.begin(), err.end());
        return r;
    }
    Result run_with(const std::string& environment, const std::string& arguments) const
    {
        return run(environment + " \"$CARDKIT\" " + arguments + " </dev/null");
    }
    // The names in the folder but for the tool's own output files.
    std::vector<std::string> names() const
    {
        std::vector<std::string> all = names_in(dir);
        std::erase_if(all, [](const std::string& name) { return name == "stdout" || name == "stderr"; });
        return all;
    }
};

struct Wav {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

inline Wav read_wav(const std::string& file)
{
    const Bytes b = read_bytes(file);
    Wav w;
    if (b.size() < 44)
        return w;
    w.channels = b[22] | (b[23] << 8);
    w.rate = b[24] | (b[25] << 8) | (b[26] << 16);
    const std::size_t data = b[40] | (b[41] << 8) | (b[42] << 16) | (static_cast<std::size_t>(b[43]) << 24);
    EXPECT_EQ(data, b.size() - 44);
    for (std::size_t i = 44; i + 1 < b.size(); i += 2)
        w.samples.push_back(static_cast<std::int16_t>(b[i] | (b[i + 1] << 8)));
    return w;
}

inline bool one_line(const std::string& err) { return err.rfind("cardkit: ", 0) == 0 && err.find('\n') == err.size() - 1; }

} // namespace cardkit_test
