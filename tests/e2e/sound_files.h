// What the card played, read back from SDL's disk driver, and what the card kit renders of a
// file: 16-bit stereo samples at 44100 Hz without the silence before and after.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test {

// The samples of a raw file (after skip bytes of header), without leading and trailing zeros.
inline std::vector<std::int16_t> samples_of(const std::filesystem::path& file, std::size_t skip)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> s;
    for (std::size_t i = skip; i + 1 < b.size(); i += 2)
        s.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(b[i]) | (static_cast<std::uint8_t>(b[i + 1]) << 8)));
    const auto first = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
    const auto last = std::find_if(s.rbegin(), s.rend(), [](std::int16_t v) { return v != 0; });
    return first == s.end() ? std::vector<std::int16_t>{} : std::vector<std::int16_t>(first, last.base());
}

// What `cardkit render` makes of a voice or music file, through the WAV file wav.
inline std::vector<std::int16_t> rendered_samples(const std::string& file, const std::filesystem::path& wav)
{
    const std::string render = "'" + std::string(VOX_BUILD_DIR) + "/cardkit' render '" + file + "' -o '" +
                               wav.string() + "'";
    const int status = std::system(render.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << render;
    return samples_of(wav, 44);
}

} // namespace test
