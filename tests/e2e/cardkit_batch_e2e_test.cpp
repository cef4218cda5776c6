// cardkit render FILE... -d DIR in a real terminal: one progress line redrawn in place while the
// files are rendered, a broken file in the middle said on a line of its own, and the summary
// where the progress line stood.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/tmux.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CardkitBatch, ProgressLineOnATerminalAndABrokenFileInTheMiddle)
{
    std::string pattern = (fs::temp_directory_path() / "voxbatch-XXXXXX").string();
    const fs::path dir = fs::canonical(::mkdtemp(pattern.data()));
    for (const char* voice : {"pcm_u8", "jetpack-adpcm2", "adpcm_4bit"})
        fs::copy_file(std::string(VOX_TESTDATA_DIR) + "/voc/" + voice + ".voc", dir / (std::string(voice) + ".voc"));
    fs::copy_file(std::string(VOX_TESTDATA_DIR) + "/cmf/2.cmf", dir / "song.cmf");
    std::ofstream(dir / "broken.voc") << "Creative Voice File but nothing after";

    Tmux t = tmux_start(80, 25, {}, dir.string());
    // Every byte the terminal gets, to see the progress line that the summary replaces.
    const std::string bytes = (dir / "terminal.bytes").string();
    ASSERT_EQ(std::system(("tmux -f /dev/null -L " + t.socket + " pipe-pane -t " + t.target + " -o 'cat >>" + bytes + "'")
                              .c_str()),
              0);
    tmux_line(t, "'" + std::string(VOX_BUILD_DIR) +
                     "/cardkit' render pcm_u8.voc jetpack-adpcm2.voc broken.voc song.cmf adpcm_4bit.voc -d out -j 1; "
                     "echo \"status=$?\"");
    ASSERT_TRUE(tmux_wait_for(t, "status=1", 30000)) << tmux_screen(t);
    const std::string screen = tmux_screen(t);
    tmux_stop(t);

    EXPECT_NE(screen.find("\ncardkit: broken.voc: not a voice or music file\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\ncardkit: 4 of 5 files rendered into out in 0:0"), std::string::npos) << screen;
    EXPECT_NE(screen.find("; 1 failed\nstatus=1\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("files, "), std::string::npos) << "no progress line is left\n" << screen;

    const std::string sent = file_text(bytes);
    // The line is drawn as the first file starts, cleared for the failure and for the summary.
    for (const char* line : {"\r\033[Kcardkit: 0 of 5 files, 0:00: pcm_u8.voc", "\r\033[Kcardkit: broken.voc: not",
                             "\r\033[Kcardkit: 4 of 5 files rendered into out"})
        EXPECT_NE(sent.find(line), std::string::npos) << line << "\n" << sent;
    EXPECT_GT(fs::file_size(dir / "out" / "song.wav"), 44u);
    fs::remove_all(dir);
}

} // namespace
