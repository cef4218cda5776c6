// Joining and trimming in a real terminal (tmux, 80 x 25): the join and trim dialogs, the Open
// File dialog, the question before a file is written over, the progress box that Esc stops,
// and the voice files that come out, decoded sample for sample.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "folder_names.h"
#include "sound/sound_test_support.h"
#include "sound_files.h"
#include "stop_signals.h"
#include "support/tmux.h"

using namespace test;
namespace fs = std::filesystem;

namespace {

class EditInATerminal : public testing::Test {
protected:
    Tmux t;
    fs::path folder;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "voxedit-XXXXXX").string();
        folder = fs::canonical(::mkdtemp(pattern.data()));
        for (const auto& [from, to] : {std::pair{"jetpack-adpcm2.voc", "JET.VOC"}, {"pcm_u8.voc", "U8.VOC"},
                                       {"pcm_s16le_mono.voc", "S16.VOC"}})
            fs::copy_file(fs::path(VOX_TESTDATA_DIR) / "voc" / from, folder / to);
        t = tmux_start(80, 25,
                       {{"SDL_AUDIODRIVER", "disk"},
                        {"SDL_DISKAUDIOFILE", (folder / "played.raw").string()},
                        {"DOSDRIVES", "C=" + folder.string()}},
                       folder.string());
        ASSERT_TRUE(tmux_start_workbench(t)) << tmux_screen(t);
    }
    void TearDown() override
    {
        tmux_stop(t);
        fs::remove_all(folder);
    }

    sound_test::Bytes bytes(const std::string& name) const { return sound_test::read_bytes((folder / name).string()); }

    // The names in the folder.
    std::vector<std::string> listing() const { return folder_names(folder); }

    void open_join_dialog()
    {
        tmux_keys(t, {"Home", "Right", "Enter", "Down", "Enter"});
        ASSERT_TRUE(tmux_wait_for(t, "Files to join, in this order")) << tmux_screen(t);
    }

    // Types text into the join dialog's Files field, then Enter.
    void type_into_field(const std::string& text)
    {
        tmux_bytes(t, sgr_click(20, 3));
        tmux_keys(t, {"End"});
        for (int i = 0; i < 15; ++i)
            tmux_keys(t, {"BSpace"});
        tmux_bytes(t, text + "\r");
    }

    // Trim File: the file to trim chosen in the Open File dialog, then the trim dialog.
    void open_trim_dialog(const std::string& name)
    {
        tmux_keys(t, {"Home", "Right", "Enter", "Down", "Down", "Enter"});
        ASSERT_TRUE(tmux_wait_for(t, "Open File")) << tmux_screen(t);
        tmux_line(t, name);
        ASSERT_TRUE(tmux_wait_for(t, "Length ", 30000)) << tmux_screen(t);
    }

    // The trim dialog's From and To, typed over.
    void stretch(const std::string& from, const std::string& to)
    {
        tmux_keys(t, {"f"});
        tmux_bytes(t, from + "\r" + to + "\r");
    }

    // A trim of LONG.VOC started and showing its progress box. Near the file's end: the job reads
    // through most of the file before it writes any sound.
    void start_long_trim()
    {
        open_trim_dialog("LONG.VOC");
        stretch("340000", "340001");
        tmux_keys(t, {"Enter"}); // Trim
        ASSERT_TRUE(tmux_wait_for(t, "TRIMMED.VOC")) << tmux_screen(t);
        tmux_keys(t, {"Enter"});
        ASSERT_TRUE(tmux_wait_for(t, "Trimming File", 5000)) << tmux_screen(t);
    }
};

// A paste into a control that refuses every key of it aloud (a full field's beep, a list's buzz
// for a letter no item begins with) sounds once and leaves the program listening: Esc right after
// the paste closes the dialog at once.
struct PasteCase {
    const char* name;
    const char* clicked;   // the text clicked on to give the control the focus
    std::string typed;     // typed first, at the clicked place
    const char* shown;     // what the screen shows then
    char pasted;           // pasted 1,000 times
    friend void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }
};

class PasteRefused : public EditInATerminal, public testing::WithParamInterface<PasteCase> {};

TEST_P(PasteRefused, EscClosesTheDialogRightAfter)
{
    open_join_dialog();
    const auto [col, row] = find_on_screen(tmux_screen(t), GetParam().clicked);
    ASSERT_GE(row, 0) << tmux_screen(t);
    tmux_bytes(t, sgr_click(col, row) + GetParam().typed);
    ASSERT_TRUE(tmux_wait_for(t, GetParam().shown)) << tmux_screen(t);
    tmux_paste(t, std::string(1000, GetParam().pasted));
    tmux_keys(t, {"Escape"});
    EXPECT_TRUE(tmux_wait_gone(t, "Files to join, in this order", 1000)) << tmux_screen(t);
}

INSTANTIATE_TEST_SUITE_P(Controls, PasteRefused,
                         testing::Values(PasteCase{"FullField", "*.voc", "ABCDEFGHIJ", "ABCDEFGHIJ*.voc", 'Z'},
                                         PasteCase{"FileList", "JET.VOC", "", "JET.VOC", 'q'}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditInATerminal, JoinWritesTheListedFilesInTheirOrder)
{
    open_join_dialog();
    for (const char* name : {"U8.VOC", "JET.VOC", "S16.VOC"})
        type_into_field(name);
    ASSERT_TRUE(tmux_wait_for(t, "03 C:\\S16.VOC")) << tmux_screen(t);
    EXPECT_NE(tmux_screen(t).find("01 C:\\U8.VOC"), std::string::npos);
    // A double click takes the second file out; the third moves up.
    const auto [col, row] = find_on_screen(tmux_screen(t), "02 C:\\JET.VOC");
    ASSERT_GE(row, 0);
    tmux_bytes(t, sgr_click(col, row) + sgr_click(col, row));
    ASSERT_TRUE(tmux_wait_for(t, "02 C:\\S16.VOC")) << tmux_screen(t);
    EXPECT_EQ(tmux_screen(t).find("C:\\JET.VOC"), std::string::npos);

    tmux_bytes(t, sgr_click(24, 23)); // Join
    ASSERT_TRUE(tmux_wait_for(t, "Open File")) << tmux_screen(t);
    tmux_line(t, "ALL.VOC");
    ASSERT_TRUE(tmux_wait_for(t, "2 files joined into")) << tmux_screen(t);
    const sound_test::Decoded u8 = sound_test::decode(bytes("U8.VOC"));
    const sound_test::Decoded s16 = sound_test::decode(bytes("S16.VOC"));
    const double seconds = static_cast<double>(u8.all().size()) / u8.pieces[0].rate +
                           static_cast<double>(s16.all().size()) / s16.pieces[0].rate;
    char length[48];
    std::snprintf(length, sizeof length, "Length %.2f seconds", seconds);
    const std::string box = tmux_screen(t);
    EXPECT_NE(box.find(length), std::string::npos) << box;
    EXPECT_NE(box.find("C:\\ALL.VOC"), std::string::npos);
    EXPECT_NE(box.find("Join Files"), std::string::npos);
    const auto colours = row_colours(tmux_screen(t, true), find_on_screen(box, "Length").second + 1);
    EXPECT_EQ(colours[40].bg, 2) << "black on green";
    tmux_keys(t, {"Enter"});
    ASSERT_TRUE(tmux_wait_gone(t, "files joined into"));
    EXPECT_EQ(tmux_screen(t).find("01 C:\\"), std::string::npos) << "the list is empty after joining";

    const sound_test::Bytes joined = bytes("ALL.VOC");
    std::vector<std::int16_t> expected = u8.all();
    const std::vector<std::int16_t> second = s16.all();
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(sound_test::decode(joined).all(), expected);

    // Joining again into the same name asks first; No (and Esc) keep the file.
    for (const char* name : {"JET.VOC", "JET.VOC"})
        type_into_field(name);
    ASSERT_TRUE(tmux_wait_for(t, "02 C:\\JET.VOC")) << tmux_screen(t);
    for (const char* answer : {"n", "Escape"}) {
        tmux_bytes(t, sgr_click(24, 23));
        ASSERT_TRUE(tmux_wait_for(t, "Open File")) << tmux_screen(t);
        tmux_line(t, "ALL.VOC");
        ASSERT_TRUE(tmux_wait_for(t, "File C:\\ALL.VOC already exits, record over?")) << tmux_screen(t);
        tmux_keys(t, {answer});
        ASSERT_TRUE(tmux_wait_gone(t, "record over?"));
        EXPECT_FALSE(tmux_wait_for(t, "files joined", 300));
        EXPECT_EQ(bytes("ALL.VOC"), joined) << "untouched after " << answer;
    }
    tmux_bytes(t, sgr_click(24, 23));
    ASSERT_TRUE(tmux_wait_for(t, "Open File")) << tmux_screen(t);
    tmux_line(t, "ALL.VOC");
    ASSERT_TRUE(tmux_wait_for(t, "record over?")) << tmux_screen(t);
    tmux_keys(t, {"y"});
    ASSERT_TRUE(tmux_wait_for(t, "2 files joined into")) << tmux_screen(t);
    tmux_keys(t, {"Enter"});
    const std::vector<std::int16_t> jet = sound_test::decode(bytes("JET.VOC")).all();
    std::vector<std::int16_t> twice = jet;
    twice.insert(twice.end(), jet.begin(), jet.end());
    EXPECT_EQ(sound_test::decode(bytes("ALL.VOC")).all(), twice);

    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "Files to join")) << tmux_screen(t);
    ASSERT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);
    EXPECT_EQ(listing(), (std::vector<std::string>{"ALL.VOC", "JET.VOC", "S16.VOC", "U8.VOC", "played.raw"}));
}

// Opened from the keyboard, the join dialog keeps it whichever way the focus goes round: after
// one Shift-Tab, seven Tabs, or a Tab from the Files field, Esc still closes it.
TEST_F(EditInATerminal, JoinDialogKeepsTheKeyboardAsTheFocusGoesRound)
{
    const std::vector<std::vector<std::string>> rounds = {
        {"BTab"}, {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab"}, {"BTab", "Tab"}};
    for (const auto& keys : rounds) {
        open_join_dialog();
        tmux_keys(t, keys);
        tmux_keys(t, {"Escape"});
        ASSERT_TRUE(tmux_wait_gone(t, "Files to join")) << keys.size() << " keys\n" << tmux_screen(t);
    }
    ASSERT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);
}

TEST_F(EditInATerminal, TrimPlaysAndWritesOnlyTheStretch)
{
    open_trim_dialog("JET.VOC");
    const std::string dialog = tmux_screen(t);
    EXPECT_EQ(find_on_screen(dialog, "C:\\JET.VOC").second, 6) << "the name in the top border\n" << dialog;
    EXPECT_NE(dialog.find("Length 2.19 seconds"), std::string::npos);
    EXPECT_NE(dialog.find("From \xE2\x94\x82" "0 "), std::string::npos) << dialog;
    EXPECT_NE(dialog.find("To \xE2\x94\x82" "2.19"), std::string::npos);

    stretch("1.5", "0.5");
    tmux_keys(t, {"Enter"}); // Trim
    ASSERT_TRUE(tmux_wait_for(t, "From is past To")) << tmux_screen(t);
    tmux_keys(t, {"Enter"});
    ASSERT_TRUE(tmux_wait_gone(t, "From is past To"));

    stretch("0.5", "1.5");
    tmux_keys(t, {"p", "Enter"});
    ASSERT_TRUE(tmux_wait_for(t, "Playing voice file")) << tmux_screen(t);
    ASSERT_TRUE(tmux_wait_gone(t, "Playing voice file", 8000)) << "a second of sound ends by itself";

    tmux_keys(t, {"t", "Enter"});
    ASSERT_TRUE(tmux_wait_for(t, "TRIMMED.VOC")) << "offered in the Open File dialog\n" << tmux_screen(t);
    tmux_keys(t, {"Enter"});
    ASSERT_TRUE(tmux_wait_for(t, "1 file trimmed into")) << tmux_screen(t);
    EXPECT_NE(tmux_screen(t).find("Length 1.00 seconds"), std::string::npos) << tmux_screen(t);
    tmux_keys(t, {"Enter"});
    ASSERT_TRUE(tmux_wait_gone(t, "file trimmed"));

    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "Length ")) << tmux_screen(t);
    ASSERT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);

    // Exactly a second of the input: 8000 samples from sample 4000 on.
    const std::vector<std::int16_t> input = sound_test::decode(bytes("JET.VOC")).all();
    const std::vector<std::int16_t> expected(input.begin() + 4000, input.begin() + 12000);
    EXPECT_EQ(sound_test::decode(bytes("TRIMMED.VOC")).all(), expected);
    EXPECT_EQ(bytes("JET.VOC"), sound_test::read_bytes(std::string(VOX_TESTDATA_DIR) + "/voc/jetpack-adpcm2.voc"))
        << "the file trimmed is never changed";
    // What Play played is what the card kit renders of the trimmed file.
    const auto rendered = rendered_samples((folder / "TRIMMED.VOC").string(), folder / "t.wav");
    ASSERT_GT(rendered.size(), 40000u);
    EXPECT_EQ(samples_of(folder / "played.raw", 0), rendered);
}

TEST_F(EditInATerminal, EscStopsALongTrimAndNoFileIsLeft)
{
    ASSERT_TRUE(sound_test::make_long_file((folder / "LONG.VOC").string()));
    const std::vector<std::string> before = listing();
    ASSERT_NO_FATAL_FAILURE(start_long_trim());
    EXPECT_NE(tmux_screen(t).find("C:\\TRIMMED.VOC"), std::string::npos);
    EXPECT_NE(tmux_screen(t).find("%"), std::string::npos) << "the progress in figures";
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "Trimming File", 5000)) << tmux_screen(t);
    EXPECT_FALSE(tmux_wait_for(t, "file trimmed", 300)) << "stopped, so nothing to report";
    EXPECT_NE(tmux_screen(t).find("Length "), std::string::npos) << "back in the trim dialog";
    EXPECT_EQ(listing(), before) << "no output and no half-written file";
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "Length ")) << tmux_screen(t);
    ASSERT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);
}

// A join or trim that runs when a signal ends the workbench leaves the folder as it was: no
// output and no half-written file of its own name.
class EditEndedBySignal : public EditInATerminal, public testing::WithParamInterface<StopSignal> {
protected:
    bool writing() const
    {
        const std::vector<std::string> names = listing();
        return std::any_of(names.begin(), names.end(),
                           [](const std::string& name) { return name.ends_with(".TMP"); });
    }
};

TEST_P(EditEndedBySignal, JoinLeavesNothingBehind)
{
    ASSERT_TRUE(sound_test::make_long_file((folder / "LONG1.VOC").string()));
    ASSERT_TRUE(sound_test::make_long_file((folder / "LONG2.VOC").string()));
    const std::vector<std::string> before = listing();
    open_join_dialog();
    type_into_field("LONG1.VOC");
    type_into_field("LONG2.VOC");
    ASSERT_TRUE(tmux_wait_for(t, "02 C:\\LONG2.VOC")) << tmux_screen(t);
    tmux_bytes(t, sgr_click(24, 23)); // Join
    ASSERT_TRUE(tmux_wait_for(t, "Open File")) << tmux_screen(t);
    tmux_line(t, "ALL.VOC");
    ASSERT_TRUE(tmux_wait_for(t, "Joining Files")) << tmux_screen(t);
    EXPECT_TRUE(writing()) << "caught while it writes";
    ASSERT_TRUE(tmux_end_workbench_by(t, GetParam().signal)) << tmux_screen(t);
    EXPECT_EQ(listing(), before);
}

TEST_P(EditEndedBySignal, TrimLeavesNothingBehind)
{
    ASSERT_TRUE(sound_test::make_long_file((folder / "LONG.VOC").string()));
    const std::vector<std::string> before = listing();
    ASSERT_NO_FATAL_FAILURE(start_long_trim());
    EXPECT_TRUE(writing()) << "caught while it runs";
    ASSERT_TRUE(tmux_end_workbench_by(t, GetParam().signal)) << tmux_screen(t);
    EXPECT_EQ(listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, EditEndedBySignal,
                         testing::ValuesIn(stop_signals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
