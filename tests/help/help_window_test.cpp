// The help window: its keys, its place on screens of any height, where it looks for its file,
// and the texts shipped beside the program.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "controls/line_index.h"
#include "help_fixture.h"
#include "pc/dos/drives.h"
#include "ui/screen.h"

using test::shown;
using test::type;

namespace {

using HelpWindowTest = test::HelpTest;

// Looks anywhere in the row, so a caller pins down the row but not the column.
bool row_holds(int row, const std::string& text)
{
    return test::row_text(row).find(text) != std::string::npos;
}

// PrintTo gives the case's name to a failure report, where the raw keys would put escape bytes on
// the terminal.
struct KeyCase {
    const char* name;
    std::string keys;
    bool closes;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class HelpWindowKeys : public test::HelpTest, public testing::WithParamInterface<KeyCase> {};

// Keys that must close the window get one step. For the others a second step finds the window
// still open and ends it with Esc. The split matters because show() also fails when a step is left
// over, so a closing key must not have a second one.
TEST_P(HelpWindowKeys, CloseOrNot)
{
    const KeyCase c = GetParam();
    write("keys.txt", test::numbered_lines(40));
    std::vector<std::function<void()>> steps = {[&c] { type(c.keys); }};
    if (!c.closes)
        steps.push_back([] {
            // On 25 rows the window spans rows 2 to 23, and its button stands one row above the
            // bottom border, so on row 22.
            EXPECT_TRUE(row_holds(22, "Cancel")) << "the window is still open";
            type(test::esc);
        });
    EXPECT_TRUE(show("keys.txt", steps)) << c.name;
}

// A leading Tab moves the focus from the viewer to Cancel, so Enter and Space are tried in both
// places with opposite results. The click at column 39 lands inside the word Cancel, which begins
// at column 37. The names become test names, hence the underscores.
INSTANTIATE_TEST_SUITE_P(
    FromTheViewerAndFromCancel, HelpWindowKeys,
    testing::Values(KeyCase{"O", "O", true}, KeyCase{"o", "o", true}, KeyCase{"Esc", "\x1b", true},
                    KeyCase{"Enter_in_the_viewer", "\r", false}, KeyCase{"Space_in_the_viewer", " ", false},
                    KeyCase{"another_letter", "x", false}, KeyCase{"Enter_on_Cancel", "\t\r", true},
                    KeyCase{"Space_on_Cancel", "\t ", true}, KeyCase{"Esc_on_Cancel", "\t\x1b", true},
                    KeyCase{"click_on_Cancel", test::sgr_press(39, 22) + test::sgr_release(39, 22), true}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// One Tab takes focus_index from 2 to 4, passing over control 3. The check sits in a second step
// because that step runs only when the window waits for input again, after the Tab has been
// handled.
TEST_F(HelpWindowTest, TabLeadsFromTheViewerPastTheScrollBarToCancel)
{
    write("tab.txt", "text\n");
    EXPECT_TRUE(show("tab.txt", {[] {
                                     EXPECT_EQ(focus_index, 2) << "the viewer has the focus when the window opens";
                                     type(test::tab);
                                 },
                                 [] {
                                     EXPECT_EQ(focus_index, 4);
                                     type("\r");
                                 }}));
}

struct Screen {
    int rows;
    int top; // the window's first row
};

class HelpWindowGeometry : public test::HelpTest, public testing::WithParamInterface<Screen> {
protected:
    // Replaces the base SetUp, which would start 25 rows. start_screen() does the whole
    // preparation, so the base version need not run as well.
    void SetUp() override { start_screen(GetParam().rows); }
};

TEST_P(HelpWindowGeometry, TwentyTwoRowsCentred)
{
    const int top = GetParam().top;
    const int bottom = top + 21;
    write("geo.txt", "first line\n");
    EXPECT_TRUE(show("geo.txt", {[top, bottom] {
                                     EXPECT_EQ(test::char_at(1, top), CH_TOP_LEFT);
                                     EXPECT_EQ(test::char_at(78, top), CH_TOP_RIGHT);
                                     EXPECT_EQ(test::char_at(1, bottom), CH_BOTTOM_LEFT);
                                     EXPECT_EQ(test::char_at(78, bottom), CH_BOTTOM_RIGHT);
                                     // The right border is in column 78, so the shadow falls in
                                     // column 79, the last one on the screen.
                                     EXPECT_EQ(test::attr_at(80 - 1, bottom), COLOR_SHADOW);
                                     EXPECT_TRUE(test::row_text(top).find("Help") != std::string::npos);
                                     EXPECT_EQ(test::row_text(bottom - 1).find("Cancel"), 37u);
                                     EXPECT_EQ(shown(1, top), "first line");
                                     // The viewer's 15 text rows are top + 3 to top + 17, as
                                     // shown() counts them. The bar reaches one row further at
                                     // each end, which puts its arrows at top + 2 and top + 18.
                                     EXPECT_EQ(test::char_at(76, top + 2), 0x18) << "the bar's back arrow";
                                     EXPECT_EQ(test::char_at(76, top + 18), 0x19) << "the bar's forward arrow";
                                     type(test::esc);
                                 }}));
}

// The 22 rows are centred with a half rounded down the screen: 25 rows leave 3 free, so top is 2;
// 43 leave 21, so top is 11; 50 leave 28, so top is exactly 14.
INSTANTIATE_TEST_SUITE_P(Heights, HelpWindowGeometry,
                         testing::Values(Screen{25, 2}, Screen{43, 11}, Screen{50, 14}),
                         [](const testing::TestParamInfo<Screen>& info) {
                             return std::to_string(info.param.rows) + "_rows";
                         });

struct PathCase {
    const char* program_dir;
    const char* path;
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.program_dir; }
};

class HelpPath : public test::HelpTest, public testing::WithParamInterface<PathCase> {};

TEST_P(HelpPath, FileNameJoinsTheProgramsDirectory)
{
    // Overrides the directory that SetUp chose; TearDown clears it again. No file is written here,
    // since only the joined name is compared, while the window is still open.
    program_dir = GetParam().program_dir;
    EXPECT_TRUE(show("sonatm.hlp", {[] {
                                        EXPECT_EQ(help_path, GetParam().path);
                                        type(test::esc);
                                    }}));
}

INSTANTIATE_TEST_SUITE_P(Directories, HelpPath,
                         testing::Values(PathCase{"D:\\TOOLS\\", "D:\\TOOLS\\sonatm.hlp"},
                                         PathCase{"D:\\TOOLS", "D:\\TOOLS\\sonatm.hlp"},
                                         PathCase{"", "sonatm.hlp"}),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             // The directories hold characters that a test name may not, so the
                             // names go by position and must follow the order of the values above.
                             return std::string(info.index == 0 ? "ending_in_backslash"
                                                : info.index == 1 ? "without_backslash" : "empty");
                         });

TEST_F(HelpWindowTest, WithoutAProgramDirectoryTheCurrentOneIsUsed)
{
    write("sonatm.hlp", "from the current directory\n");
    std::string was;
    ASSERT_EQ(pc::dos::get_cwd(was), 0);
    // program_dir ends in the backslash that start_screen() added, which is cut off here. It must
    // be used before the next line clears it.
    ASSERT_EQ(pc::dos::change_directory(program_dir.substr(0, program_dir.size() - 1)), 0);
    program_dir.clear();
    EXPECT_TRUE(show("sonatm.hlp", {[] {
                                        EXPECT_EQ(shown(1), "from the current directory");
                                        type(test::esc);
                                    }}));
    // The current directory belongs to the whole process, and TearDown is about to delete the
    // folder it points to.
    pc::dos::change_directory(was);
}

TEST_F(HelpWindowTest, AProgramOnNoDriveFindsItsTextsBesideItsOwnFile)
{
    // The drive map holds only the test's folder, the current directory: this program's own
    // folder lies on no drive.
    const std::filesystem::path beside = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vxnodrv.hlp";
    // The same name with different text in both places shows which folder is tried first;
    // vxcwd.hlp exists only in the current directory and shows what happens when the first place
    // has nothing.
    std::ofstream(beside) << "beside the program\n";
    write("vxnodrv.hlp", "in the current directory\n");
    write("vxcwd.hlp", "only in the current directory\n");
    const std::filesystem::path start_dir = std::filesystem::current_path();
    ::setenv("DOSDRIVES", ("C=" + folder.string()).c_str(), 1);
    // The drive map and the current directory are both set before start_dos(), and
    // find_program_dir() then works on the new map. An empty program_dir is the condition both
    // windows below depend on.
    std::filesystem::current_path(folder);
    pc::dos::start_dos();
    find_program_dir();
    EXPECT_EQ(program_dir, "");

    EXPECT_TRUE(show("vxnodrv.hlp", {[] {
                                         EXPECT_EQ(shown(1), "beside the program");
                                         type(test::esc);
                                     }}));
    EXPECT_TRUE(show("vxcwd.hlp", {[] {
                                       EXPECT_EQ(shown(1), "only in the current directory") << "the fallback";
                                       type(test::esc);
                                   }}));

    // This file lies outside the test's folder, so TearDown would leave it behind. The checks
    // above are EXPECTs, so a failed one still reaches this restoring.
    std::filesystem::remove(beside);
    ::unsetenv("DOSDRIVES");
    std::filesystem::current_path(start_dir);
    pc::dos::start_dos();
}

// The shipped texts, as the build copied them beside the program.
class ShippedTexts : public test::HelpTest, public testing::WithParamInterface<const char*> {
protected:
    // A file that can't be opened gives an empty string, which is why the test first asserts that
    // the source text is not empty.
    static std::string bytes_of(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_P(ShippedTexts, AreCopiedBesideTheProgramAndFitTheViewer)
{
    const std::string text = bytes_of(std::string(VOX_SOURCE_DIR) + "/help/" + GetParam());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(bytes_of(std::string(VOX_BUILD_DIR) + "/" + GetParam()), text);
    std::size_t start = 0;
    for (int line = 1; start < text.size(); ++line) {
        // The end is the line's LF, or the last byte when there is none. For "ab\ncd" the ends are
        // 2 and 4, giving "ab\n" and "cd".
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1);
        const std::string shown_line = displayed_line(text.substr(start, end + 1 - start));
        // Measured after tabs are expanded and line ends dropped; 71 is the width that shown()
        // reads from the viewer.
        EXPECT_LE(shown_line.size(), 71u) << GetParam() << " line " << line << ": " << shown_line;
        start = end + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Help, ShippedTexts,
                         testing::Values("sonatm.hlp", "sonatp.hlp", "sonatr.hlp", "sonatj.hlp", "sonatt.hlp", "register.txt"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // A test name can't hold a dot, so sonatm.hlp becomes sonatm_hlp.
                             // Each value must contain one, or the index would be out of range.
                             name[name.find('.')] = '_';
                             return name;
                         });

TEST_F(HelpWindowTest, RegistrationTextShowsUnderTheTitleHelp)
{
    std::string build_dir;
    ASSERT_EQ(pc::dos::dos_path_from_host(VOX_BUILD_DIR, build_dir), 0);
    program_dir = build_dir + "\\";
    EXPECT_TRUE(show("register.txt", {[] {
                                          EXPECT_TRUE(row_holds(2, " Help "));
                                          EXPECT_EQ(shown(1), " SONATRIX V1 - LICENCE AND ORIGIN");
                                          bool licence = false;
                                          // Nothing is scrolled, so the licence has to appear
                                          // within the first 15 rows.
                                          for (int r = 1; r <= 15; ++r)
                                              licence = licence || shown(r).find("GPL-3.0-or-later") != std::string::npos;
                                          EXPECT_TRUE(licence);
                                          type(test::esc);
                                      }}));
}

} // namespace
