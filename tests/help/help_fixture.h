// Running the help window on files of a test's own, through the headless console.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "controls/help_window.h"
#include "controls/text_viewer.h"
#include "pc/console/console.h"
#include "pc/dos/files.h"
#include "pc/dos/paths.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/dialog.h"

namespace test {

// Terminal input for the keys the viewer knows.
inline const char* const up = "\x1b[A";
inline const char* const down = "\x1b[B";
inline const char* const right = "\x1b[C";
inline const char* const left = "\x1b[D";
inline const char* const home = "\x1b[H";
inline const char* const end = "\x1b[F";
inline const char* const page_up = "\x1b[5~";
inline const char* const page_down = "\x1b[6~";
inline const char* const tab = "\t";
inline const char* const esc = "\x1b";

// A fresh folder that stands in for the program's directory, on a fresh 80-column screen.
class HelpTest : public testing::Test {
protected:
    std::filesystem::path folder;
    Control keeper;

    void SetUp() override { start_screen(25); }

    void start_screen(int rows)
    {
        // A name that fits 8.3, so that its DOS name is itself and never an alias that other
        // folders coming and going in /tmp could renumber.
        char name[] = "/tmp/vhXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        std::string dos;
        ASSERT_EQ(pc::dos::dos_path_from_host(folder.string(), dos), 0);
        program_dir = dos + "\\";
        keeper.handler = recording_handler;
        keeper.rect = Rect{0, 0, 0, 0, 0x07, 0x70};
        set_main_controls({&keeper});
        start_headless(80, rows);
    }

    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        program_dir.clear();
    }

    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    // Shows the file in the help window. Whenever the window waits for input the next step
    // runs: it looks at the screen and types. True when the window closed.
    static bool show(const char* file, std::vector<std::function<void()>> steps)
    {
        std::size_t next = 0;
        pc::console::on_starved([&] {
            if (next < steps.size())
                steps[next++]();
        });
        const bool closed = run([&] { EXPECT_EQ(help_window(0, file, 0x70), 1); });
        pc::console::on_starved(nullptr);
        EXPECT_EQ(next, steps.size()) << "every step ran";
        return closed;
    }
};

// The viewer of the help window that is open.
inline TextViewer& viewer()
{
    return *static_cast<TextViewer*>(current_dialog->controls[2]);
}

// Text row r (1 to 15) of the help window's viewer on an 80 x 25 screen, without trailing blanks.
inline std::string shown(int r, int window_top = 2)
{
    std::string text = text_at(4, window_top + 2 + r, 71);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Lines "line 1" to "line n", each ended by end_of_line.
inline std::string numbered_lines(int n, const std::string& end_of_line = "\n")
{
    std::string text;
    for (int k = 1; k <= n; ++k)
        text += "line " + std::to_string(k) + end_of_line;
    return text;
}

} // namespace test
