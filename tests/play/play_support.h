// Helpers for the playback tests: a folder tree mapped as DOS drives with the window system on
// the headless console, SDL's disk driver to hear what was played, and small sound files.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos_fixture.h"
#include "pc/card/audio_output.h"
#include "pc/console/console.h"
#include "support/headless.h"
#include "support/test_app.h"

namespace play_test {

using Bytes = std::vector<std::uint8_t>;
using Samples = std::vector<std::int16_t>;

inline Bytes read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_bytes(const fs::path& path, const Bytes& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline fs::path data_file(const std::string& relative) { return fs::path(VOX_TESTDATA_DIR) / relative; }

// A voice file of one 8-bit PCM block: a square wave of `count` samples at 8000 Hz.
inline Bytes square_voc(std::size_t count)
{
    const std::string sig = "Creative Voice File\x1A";
    Bytes b(sig.begin(), sig.end());
    for (const std::uint16_t w : {std::uint16_t{26}, std::uint16_t{0x010A}, std::uint16_t{0x1129}}) {
        b.push_back(static_cast<std::uint8_t>(w));
        b.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    const std::size_t length = count + 2;
    b.insert(b.end(), {1, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                       static_cast<std::uint8_t>(length >> 16), 131 /* 8000 Hz */, 0});
    for (std::size_t i = 0; i < count; ++i)
        b.push_back((i / 10) % 2 ? 200 : 56);
    b.push_back(0);
    return b;
}

// A music file that holds two notes for `ticks` ticks at 96 ticks a second, with no instrument
// block; the notes are 60 + shift and 64 + shift.
inline Bytes chord_cmf(std::uint8_t ticks = 48, int shift = 0)
{
    const auto low = static_cast<std::uint8_t>(60 + shift), high = static_cast<std::uint8_t>(64 + shift);
    const Bytes events = {0x00, 0x90, low, 110, 0x00, high, 110, ticks, 0x80, low, 0, 0, high, 0, 0, 0xFF, 0x2F, 0x00};
    Bytes song(40 + events.size(), 0);
    const char sig[] = "CTMF";
    std::copy(sig, sig + 4, song.begin());
    song[4] = 1, song[5] = 1, song[8] = 40, song[10] = 48, song[12] = 96;
    std::copy(events.begin(), events.end(), song.begin() + 40);
    return song;
}

// Left and right samples, from a file SDL's disk driver wrote or a WAV file's data.
inline Samples samples_of(const Bytes& b, std::size_t from = 0)
{
    Samples s;
    for (std::size_t i = from; i + 1 < b.size(); i += 2)
        s.push_back(static_cast<std::int16_t>(b[i] | (b[i + 1] << 8)));
    return s;
}

// From the first to the last non-zero sample.
inline Samples trimmed(const Samples& s)
{
    const auto first = std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; });
    const auto last = std::find_if(s.rbegin(), s.rend(), [](std::int16_t v) { return v != 0; });
    if (first == s.end())
        return {};
    return Samples(first, last.base());
}

// The longest run of silent stereo frames.
inline std::size_t longest_silence(const Samples& s)
{
    std::size_t longest = 0, run = 0;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        run = s[i] == 0 && s[i + 1] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// What `cardkit render` makes of a file: 16-bit stereo samples at 44100 Hz.
inline Samples rendered(const fs::path& file, const fs::path& wav)
{
    const std::string line = "'" + std::string(VOX_BUILD_DIR) + "/cardkit' render '" + file.string() + "' -o '" +
                             wav.string() + "' >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << line;
    return samples_of(read_bytes(wav), 44);
}

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Input fed to the program, counted, so that a step that only looks can be told from one that
// feeds something.
inline int bursts_fed = 0;
inline void feed(const std::string& terminal_bytes)
{
    ++bursts_fed;
    test::type(terminal_bytes);
}

// The whole headless screen, one line per row.
inline std::string screen()
{
    std::string s;
    for (int row = 0; row < 25; ++row)
        s += test::row_text(row) + "\n";
    return s;
}

inline bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }

// A folder tree with C: at its "c" folder (by default) and C:\SOUNDS current, the window system started on a
// headless 80 x 25 screen over a stand-in main window, and the card's output going to a file.
class Workbench : public DosTree {
protected:
    Control keeper;
    fs::path played_file;

    // map: the drives, as DosTree::start takes them.
    void start_workbench(const std::string& map = "C=c")
    {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::unsetenv("BLASTER");
        played_file = host("played.raw");
        ::setenv("SDL_DISKAUDIOFILE", played_file.c_str(), 1);
        pc::audio::close_output();
        start(map, "c/SOUNDS");
        keeper.handler = test::recording_handler;
        keeper.rect = Rect{0, 0, 0, 0, 0x07, 0x70};
        test::set_main_controls({&keeper});
        test::start_headless();
    }

    ~Workbench() override
    {
        pc::console::on_starved(nullptr);
        pc::console::on_timed_wait(nullptr);
        pc::audio::close_output();
        ::unsetenv("SDL_DISKAUDIOFILE");
        ::unsetenv("BLASTER");
    }

    // Everything the card played since the output was opened.
    Samples played()
    {
        pc::audio::close_output();
        return samples_of(read_bytes(played_file));
    }

    // Runs a call that runs event loops; each time the program waits for input without a time
    // limit, the next steps look at the screen until one feeds input. When the steps are done,
    // Esc is fed until the call returns.
    bool run_with_steps(const std::function<void()>& call, std::vector<std::function<void()>> steps)
    {
        std::size_t next = 0;
        pc::console::on_starved([&] {
            for (const int before = bursts_fed; bursts_fed == before;) {
                if (next < steps.size())
                    steps[next++]();
                else
                    feed("\x1b");
            }
        });
        const bool finished = test::run(call);
        pc::console::on_starved(nullptr);
        EXPECT_EQ(next, steps.size()) << "the call returned before every step had run";
        return finished;
    }
};

} // namespace play_test
