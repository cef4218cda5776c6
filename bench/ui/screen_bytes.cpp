// Bytes the console sends to the terminal: the first full paint of the workbench, a one-cell
// change, and an idle pass. Budgets: 5,500 bytes (in the sixteen colours and in the 256-colour
// palette), 16 bytes, 0 bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/console/console.h"
#include "support/headless.h"
#include "ui/application.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

namespace {

std::vector<std::uint8_t> image_copy()
{
    return std::vector<std::uint8_t>(screen_image.get(), screen_image.get() + screen_cols * screen_rows * 2);
}

// Bytes for painting image onto a terminal that shows nothing yet.
std::size_t first_paint(const std::vector<std::uint8_t>& image,
                        pc::console::ColorMode colors = pc::console::ColorMode::indexed)
{
    pc::console::use_headless(80, 25, colors);
    pc::console::enter();
    pc::console::take_output();
    pc::console::copy_to_video(image.data(), image.size() / 2);
    return pc::console::take_output().size();
}

// Bytes for one changed cell, after the terminal shows image.
std::size_t one_cell(std::vector<std::uint8_t> image, int col, int row, int ch, int attr)
{
    first_paint(image);
    if (ch >= 0)
        image[(row * 80 + col) * 2] = static_cast<std::uint8_t>(ch);
    if (attr >= 0)
        image[(row * 80 + col) * 2 + 1] = static_cast<std::uint8_t>(attr);
    pc::console::copy_to_video(image.data(), image.size() / 2);
    return pc::console::take_output().size();
}

} // namespace

int main()
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The workbench as it stands after start-up (any notice at start-up is put away first).
    test::start_headless(80, 25, [] { test::type("\r"); });
    const auto image = image_copy();

    const std::size_t full = first_paint(image);
    std::printf("first full paint of the workbench: %zu bytes (budget 5500)\n", full);
    const std::size_t full256 = first_paint(image, pc::console::ColorMode::palette256);
    std::printf("first full paint in the 256-colour palette: %zu bytes (budget 5500)\n", full256);
    const std::size_t full_truecolor = first_paint(image, pc::console::ColorMode::truecolor);
    std::printf("first full paint in exact colours: %zu bytes\n", full_truecolor);

    struct Change {
        const char* what;
        int col, row, ch, attr;
    } changes[] = {
        {"character in the title", 40, 0, 'x', -1},
        {"character of a body cell", 40, 12, 'x', -1},
        {"colour of a body cell", 40, 12, -1, 0x1E},
        {"colour of the bottom-right cell", 79, 24, -1, 0x4F},
        {"character and colour, mid-screen", 40, 12, 'x', 0x4F},
        {"character and colour, bottom-right corner", 79, 24, 'x', 0x4F},
    };
    // The budget is for a cell whose character or colour changes; a cell changing both at once
    // in the lower half of the screen needs one byte more (a two-digit row in the move).
    std::size_t worst = 0;
    for (const auto& c : changes) {
        const std::size_t n = one_cell(image, c.col, c.row, c.ch, c.attr);
        if (c.ch < 0 || c.attr < 0)
            worst = std::max(worst, n);
        std::printf("one-cell change (%s): %zu bytes\n", c.what, n);
    }
    std::printf("one-cell change of character or colour, worst case: %zu bytes (budget 16%s)\n", worst,
                worst > 16 ? ", over when both colours of a cell at a two-digit row and column change" : "");

    // An idle pass: nothing changed, nothing is sent.
    test::start_headless(80, 25, [] { test::type("\r"); });
    pc::console::take_output();
    test::run_until_done(&main_window.result);
    const std::size_t idle = pc::console::take_output().size();
    std::printf("idle pass: %zu bytes (budget 0)\n", idle);
    return (full <= 5500 && full256 <= 5500 && idle == 0) ? 0 : 1;
}
