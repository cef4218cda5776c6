// The bytes sent to the terminal, replayed into a real terminal emulator (libvterm): what it
// shows must be the screen image, glyph for glyph and colour for colour.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>
#include <vterm.h>

#include "pc/console/cp437.h"
#include "pc/console/screen_writer.h"

using namespace pc::console;

namespace {

// The size of the program's image. A test may give the terminal another size, but image offsets
// always use these 80 columns.
constexpr int cols = 80;
constexpr int rows = 25;

// Owns vt and frees it; screen belongs to vt and is not freed separately. Hand it on by reference,
// as expect_shows does, because a copy would free vt a second time.
struct Emulator {
    VTerm* vt;
    VTermScreen* screen;
    Emulator(int r, int c)
    {
        vt = vterm_new(r, c);
        // Without this the bytes of a multi-byte glyph would land as separate characters.
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        write("\x1b[?7l"); // line wrap off, as the console sets it
    }
    ~Emulator() { vterm_free(vt); }
    void write(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
    VTermScreenCell cell(int col, int row) const
    {
        VTermScreenCell c;
        vterm_screen_get_cell(screen, VTermPos{row, col}, &c);
        return c;
    }
};

// Turns the glyph's UTF-8 back into the number the emulator stores, choosing by length, as code
// page 437 needs at most three bytes. For 0xB0 the bytes E2 96 91 give 0x2000 + 0x580 + 0x11 =
// 0x2591.
std::uint32_t codepoint(std::uint8_t b)
{
    const std::string_view g = cp437_glyph(b);
    const auto c0 = static_cast<unsigned char>(g[0]);
    if (g.size() == 1)
        return c0;
    if (g.size() == 2)
        return ((c0 & 0x1F) << 6) | (g[1] & 0x3F);
    return ((c0 & 0x0F) << 12) | ((g[1] & 0x3F) << 6) | (g[2] & 0x3F);
}

// The ANSI palette index a PC colour must arrive as: red and blue swapped, intensity kept.
int ansi_index(int pc)
{
    // PC colours keep blue in bit 0 and red in bit 2, ANSI the other way round. Blue 1 becomes 4,
    // brown 6 becomes 3 and light blue 9 becomes 12.
    return ((pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2)) | (pc & 8);
}

// The 256-colour palette's entry a PC colour must arrive as: the nearest of the fixed colours.
int palette256_index(int pc)
{
    // Entries below 16 are left out because users can redefine them. The colour cube counts 16 +
    // 36r + 6g + b with steps at 0, 95, 135, 175, 215 and 255, so brown (170, 85, 0) is nearest to
    // steps 3, 1, 0: 16 + 108 + 6 = 130.
    static constexpr int nearest[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    return nearest[pc];
}

// Attribute bits 0-3 are the foreground and bits 4-7 the background, with bit 7 as brightness and
// not blink. The index function must match the writer's colour mode. The ASSERTs leave this helper
// at the first wrong cell, but the calling test goes on.
void expect_shows(const Emulator& e, const std::vector<std::uint8_t>& image, int (*index)(int) = ansi_index)
{
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            const std::uint8_t ch = image[(row * cols + col) * 2];
            const std::uint8_t attr = image[(row * cols + col) * 2 + 1];
            const VTermScreenCell c = e.cell(col, row);
            ASSERT_EQ(c.chars[0], codepoint(ch)) << "at " << col << "," << row;
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.fg));
            ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&c.bg));
            ASSERT_EQ(c.fg.indexed.idx, index(attr & 15)) << "at " << col << "," << row;
            ASSERT_EQ(c.bg.indexed.idx, index(attr >> 4)) << "at " << col << "," << row;
        }
}

std::vector<std::uint8_t> random_image(std::mt19937& rng)
{
    std::vector<std::uint8_t> image(cols * rows * 2);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(rng());
    return image;
}

// The image size goes in first and the terminal size second, each with columns before rows.
ScreenWriter fresh_writer(int term_cols = cols, int term_rows = rows)
{
    ScreenWriter w;
    reset_writer(w, cols, rows, term_cols, term_rows);
    return w;
}

// Each colour arrives as its entry of the terminal's sixteen colours, or of the 256-colour
// palette's fixed colours where that is the mode.
TEST(ScreenWriter, EveryGlyphAndColourArrives)
{
    struct Case {
        ColorMode mode;
        int (*index)(int);
        unsigned seed;
    };
    for (const Case& c : {Case{ColorMode::indexed, ansi_index, 1}, Case{ColorMode::palette256, palette256_index, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        std::mt19937 rng(c.seed);
        Emulator e(rows, cols);
        ScreenWriter w = fresh_writer();
        w.color_mode = c.mode;
        std::string out;
        invalidate(w, out);
        for (int round = 0; round < 3; ++round) {
            const auto image = random_image(rng);
            paint(w, image.data(), out);
            e.write(out);
            // The emulator keeps what it was sent, so each round must send just its own bytes; old
            // ones left here would be played again.
            out.clear();
            expect_shows(e, image, c.index);
        }
    }
}

TEST(ScreenWriter, ScatteredChangesArriveAndNothingElseIsSent)
{
    std::mt19937 rng(2);
    Emulator e(rows, cols);
    ScreenWriter w = fresh_writer();
    std::string out;
    invalidate(w, out);
    auto image = random_image(rng);
    paint(w, image.data(), out);
    e.write(out);
    for (int round = 0; round < 50; ++round) {
        out.clear();
        const int changes = static_cast<int>(rng() % 6);
        for (int k = 0; k < changes; ++k) {
            const std::size_t cell = rng() % (cols * rows);
            // The offset picks either the glyph or the attribute byte, so a change of colour alone
            // is tried too. A round may also change nothing.
            image[cell * 2 + (rng() % 2)] = static_cast<std::uint8_t>(rng());
        }
        paint(w, image.data(), out);
        e.write(out);
        expect_shows(e, image);
    }
    out.clear();
    paint(w, image.data(), out);
    EXPECT_EQ(out, "") << "an unchanged image sends nothing";
}

TEST(ScreenWriter, NoControlByteOfTheImageReachesTheTerminal)
{
    std::vector<std::uint8_t> image(cols * rows * 2, 0x07);
    // Even offsets are glyph bytes, so the first 256 cells hold each byte value once, all with
    // attribute 0x07. Bytes below 0x20 and 0x7F have to leave as printable glyphs; ESC, CR and LF
    // are let through for the writer's own use.
    for (int i = 0; i < 256; ++i)
        image[i * 2] = static_cast<std::uint8_t>(i);
    ScreenWriter w = fresh_writer();
    std::string out;
    paint(w, image.data(), out);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        EXPECT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n') << "byte " << int(b) << " at " << i;
        EXPECT_NE(b, 0x7F);
    }
}

TEST(ScreenWriter, ColourEscapesOfEachMode)
{
    // The low half of the attribute is written first, as foreground. In 0x6E, E is yellow (255,
    // 255, 85) on 6, brown (170, 85, 0). For indexed 0xE8, 8 stays 8 and gives 90, while E becomes
    // ANSI 11 and gives 100 + 3 = 103.
    EXPECT_EQ(sgr_for(ColorMode::truecolor, 0x6E), "\x1b[38;2;255;255;85;48;2;170;85;0m");
    EXPECT_EQ(sgr_for(ColorMode::indexed, 0x4F), "\x1b[97;41m");
    EXPECT_EQ(sgr_for(ColorMode::indexed, 0xE8), "\x1b[90;103m") << "bright backgrounds, never blink";
    EXPECT_EQ(sgr_for(ColorMode::palette256, 0x4F), "\x1b[38;5;231;48;5;124m");
    EXPECT_EQ(sgr_for(ColorMode::palette256, 0xE8), "\x1b[38;5;240;48;5;227m");
}

TEST(ScreenWriter, MonochromeShowsLightBackgroundsReversedAndHidesSameColourText)
{
    Emulator e(rows, cols);
    ScreenWriter w = fresh_writer();
    w.color_mode = ColorMode::monochrome;
    std::vector<std::uint8_t> image(cols * rows * 2);
    for (int i = 0; i < cols * rows; ++i) {
        image[i * 2] = 'x';
        image[i * 2 + 1] = 0x07;
    }
    image[1] = 0x70;  // black on light grey: reversed
    image[3] = 0x33;  // cyan on cyan: not readable in colour, so not shown here either
    std::string out;
    paint(w, image.data(), out);
    e.write(out);
    EXPECT_TRUE(e.cell(0, 0).attrs.reverse);
    EXPECT_EQ(e.cell(1, 0).chars[0], static_cast<std::uint32_t>(' '));
    EXPECT_FALSE(e.cell(2, 0).attrs.reverse);
    EXPECT_EQ(out.find("38;"), std::string::npos);
    EXPECT_EQ(out.find("[3"), std::string::npos) << "no colour codes";
}

TEST(ScreenWriter, SmallerTerminalGetsOnlyWhatFits)
{
    Emulator e(20, 60);
    // The arguments run opposite ways: the emulator takes rows first, fresh_writer columns first.
    // Both describe 60 columns by 20 rows.
    ScreenWriter w = fresh_writer(60, 20);
    std::mt19937 rng(3);
    const auto image = random_image(rng);
    std::string out;
    paint(w, image.data(), out);
    e.write(out);
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 60; ++col)
            ASSERT_EQ(e.cell(col, row).chars[0], codepoint(image[(row * cols + col) * 2]));
}

TEST(ScreenWriter, TextCursorLandsWhereTheProgramPutIt)
{
    Emulator e(rows, cols);
    ScreenWriter w = fresh_writer();
    std::vector<std::uint8_t> image(cols * rows * 2, 0x17);
    std::string out;
    paint(w, image.data(), out);
    w.cursor_visible = true;
    w.cursor_col = 12;
    w.cursor_row = 7;
    // Both paints go to the emulator in one write, so the cursor's final place depends on the
    // second one moving it back after drawing this cell at 0,0.
    image[0] = 'A'; // a change elsewhere moves the terminal's cursor away first
    paint(w, image.data(), out);
    e.write(out);
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(e.vt), &pos);
    EXPECT_EQ(pos.col, 12);
    EXPECT_EQ(pos.row, 7);
    EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
}

} // namespace
