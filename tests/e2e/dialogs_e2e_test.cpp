// The play, record and open-file dialogs in a real terminal (tmux, 80 x 25), through the real
// workbench from its first key, with SDL's disk driver: names typed as a DOS user types them,
// directories entered from the lists, recordings that never replace a file without a Yes, the
// errors a user can meet, and the keys of the voice boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sound/sound_test_support.h"
#include "sound/voc_reader.h"
#include "sound_files.h"
#include "support/tmux.h"

using namespace test;
namespace fs = std::filesystem;
using sound_test::Bytes;

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Screen places (0-based columns and rows).
constexpr int files_field_col = 20, files_field_row = 3; // the play dialog's Files field
constexpr int play_col = 24, ok_col = 34, cancel_col = 46, help_col = 68, play_buttons_row = 23;
constexpr int radio_col = 58, voice_radio_row = 19, music_radio_row = 20;
constexpr int record_button_col = 17, record_buttons_row = 14;
constexpr int ansi_black = 0, ansi_cyan = 6, ansi_bright_yellow = 11;

// 8-bit PCM at 8000 Hz: a square wave of the given period lasting seconds.
Bytes square_voice(double seconds, int period)
{
    Bytes data = {131, 0}; // time constant for 8000 Hz, 8-bit PCM
    for (int i = 0; i < static_cast<int>(seconds * 8000); ++i)
        data.push_back(static_cast<std::uint8_t>((i / (period / 2)) % 2 ? 168 : 88));
    sound_test::VocBuilder b;
    b.block(1, data);
    return b.end().bytes;
}

std::vector<std::string> entries_of(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class Dialogs : public testing::Test {
protected:
    Tmux t;
    fs::path dir;
    Bytes mic = Bytes(400000);

    Dialogs()
    {
        std::string pattern = (fs::temp_directory_path() / "voxdlg-XXXXXX").string();
        dir = fs::canonical(::mkdtemp(pattern.data()));
        std::uint32_t x = 5;
        for (auto& b : mic) // no stretch of this repeats
            b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
        sound_test::write_bytes((dir / "mic.raw").string(), mic);
    }
    ~Dialogs() override
    {
        tmux_stop(t);
        fs::remove_all(dir);
    }

    // Starts the workbench in folder (below the test's folder, which is drive C:) with extra
    // environment variables, which replace the defaults of the same name.
    void start(const std::string& folder = "", Env extra = {})
    {
        Env env = {{"SDL_AUDIODRIVER", "disk"},
                   {"SDL_DISKAUDIOFILE", (dir / "played.raw").string()},
                   {"SDL_DISKAUDIOINFILE", (dir / "mic.raw").string()},
                   {"DOSDRIVES", "C=" + dir.string()}};
        for (auto& [name, value] : extra) {
            auto same = std::find_if(env.begin(), env.end(), [&](const auto& e) { return e.first == name; });
            if (same != env.end())
                same->second = value;
            else
                env.emplace_back(name, value);
        }
        fs::create_directories(dir / folder);
        t = tmux_start(80, 25, env, (dir / folder).string());
        ASSERT_TRUE(tmux_start_workbench(t)) << tmux_screen(t);
    }

    void put(const std::string& name, const Bytes& bytes)
    {
        fs::create_directories((dir / name).parent_path());
        sound_test::write_bytes((dir / name).string(), bytes);
    }
    Bytes bytes_of(const std::string& name) const { return sound_test::read_bytes((dir / name).string()); }
    // The file once the voice driver has written its last samples: the Attention box goes as
    // Stop is pressed, and the driver's worker finishes the file a moment later.
    Bytes settled_bytes_of(const std::string& name) const
    {
        Bytes now = bytes_of(name);
        for (int tries = 0; tries < 50; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Bytes later = bytes_of(name);
            if (later == now)
                break;
            now = std::move(later);
        }
        return now;
    }

    bool shows(const std::string& text, int timeout_ms = 5000) { return tmux_wait_for(t, text, timeout_ms); }
    bool on_screen_now(const std::string& text) { return tmux_screen(t).find(text) != std::string::npos; }

    void click_on(const std::string& text, bool twice = false)
    {
        const auto [col, row] = find_on_screen(tmux_screen(t), text);
        ASSERT_GE(row, 0) << text << "\n" << tmux_screen(t);
        tmux_bytes(t, sgr_click(col, row) + (twice ? sgr_click(col, row) : ""));
    }

    void open_play_dialog()
    {
        tmux_keys(t, {"M-p"});
        ASSERT_TRUE(shows("File type")) << tmux_screen(t);
    }
    // Clears the Files field and types text into it; Enter when asked.
    void type_into_files(const std::string& text, bool enter = true)
    {
        tmux_bytes(t, sgr_click(files_field_col, files_field_row));
        tmux_keys(t, {"End"});
        for (int i = 0; i < 15; ++i)
            tmux_keys(t, {"BSpace"});
        tmux_bytes(t, text + (enter ? "\r" : ""));
    }
    bool queued(const std::string& text)
    {
        for (int tries = 0; tries < 100; ++tries) {
            if (screen_rows(tmux_screen(t), 14, 20).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void open_record_dialog()
    {
        tmux_keys(t, {"M-r"});
        ASSERT_TRUE(shows("Sample Rate")) << tmux_screen(t);
    }
    // Alt+F in the record dialog, then the name typed into the Open File dialog and Enter.
    void choose(const std::string& name)
    {
        tmux_keys(t, {"M-f"});
        ASSERT_TRUE(shows("Open File")) << tmux_screen(t);
        tmux_line(t, name);
    }
    void press_record() { tmux_bytes(t, sgr_click(record_button_col, record_buttons_row)); }
    // Records for a moment and stops with S.
    void record_a_take()
    {
        press_record();
        ASSERT_TRUE(shows("Recording Voice ")) << tmux_screen(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tmux_keys(t, {"s"});
        ASSERT_TRUE(tmux_wait_gone(t, "Attention!")) << tmux_screen(t);
    }
    // The voice recorded into a file: its 8-bit samples, which must be the microphone's first
    // when asked.
    Bytes recorded_samples(const std::string& name, bool from_the_start = true)
    {
        const sound_test::Decoded d = sound_test::decode(bytes_of(name));
        EXPECT_EQ(d.open, sound::VocOpen::ok) << name;
        EXPECT_FALSE(d.failed);
        Bytes samples;
        for (const std::int16_t v : d.all())
            samples.push_back(static_cast<std::uint8_t>(v / 256 + 128));
        EXPECT_LE(samples.size(), mic.size());
        if (from_the_start) {
            EXPECT_TRUE(std::equal(samples.begin(), samples.end(), mic.begin())) << "the microphone's own samples";
        }
        return samples;
    }

    // Esc closes the open dialog (whose text is given), then the workbench ends.
    void leave(const std::string& dialog_text)
    {
        tmux_keys(t, {"Escape"});
        ASSERT_TRUE(tmux_wait_gone(t, dialog_text)) << tmux_screen(t);
        ASSERT_TRUE(tmux_quit_workbench(t)) << tmux_screen(t);
    }
};

// Names typed into the play dialog's Files field, as a DOS user types them.
struct TypedCase {
    const char* name;
    const char* typed;
    bool play;          // press Play afterwards
    const char* shows;  // what the screen must show then
    const char* listed; // a name the file list must show, or null
};

class TypedIntoPlayDialog : public Dialogs, public testing::WithParamInterface<TypedCase> {};

TEST_P(TypedIntoPlayDialog, IsTakenAsDosTakesIt)
{
    const TypedCase& c = GetParam();
    put("SOUNDS/TAKE1.VOC", square_voice(0.3, 20));
    put("SOUNDS/Long take.voc", square_voice(0.3, 40));
    start("SOUNDS");
    open_play_dialog();
    type_into_files(c.typed);
    if (c.play) {
        ASSERT_TRUE(queued("C:\\SOUNDS\\")) << tmux_screen(t);
        tmux_bytes(t, sgr_click(play_col, play_buttons_row));
    }
    EXPECT_TRUE(shows(c.shows)) << tmux_screen(t);
    if (c.listed != nullptr) {
        EXPECT_NE(screen_rows(tmux_screen(t), 5, 10).find(c.listed), std::string::npos) << tmux_screen(t);
    }
    for (const char* error : {"Unable to read", "File type not supported", "File not found", "Error"})
        EXPECT_FALSE(on_screen_now(error)) << tmux_screen(t);
    if (c.play) {
        ASSERT_TRUE(tmux_wait_gone(t, "Playing voice file")) << tmux_screen(t);
    }
    leave("File type");
    if (c.play) {
        EXPECT_GT(samples_of(dir / "played.raw", 0).size(), 8000u) << "the voice sounded";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, TypedIntoPlayDialog,
    testing::Values(TypedCase{"drive_letter_in_lower_case", "c:\\sounds\\*.voc", false, "C:\\SOUNDS", "TAKE1.VOC"},
                    TypedCase{"extension_in_lower_case", "take1.voc", true, "Playing voice file", nullptr},
                    TypedCase{"mixed_case_extension", "Take1.Voc", true, "Playing voice file", nullptr},
                    TypedCase{"short_alias_with_a_tilde", "long~*.voc", false, "C:\\SOUNDS", "LONG~"}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST_F(Dialogs, DirectoryWhoseNameAndPatternOverflowTheFilesFieldIsEntered)
{
    put("SOUNDS.OLD/OLDTAKE.VOC", square_voice(0.1, 20));
    start();
    open_play_dialog();
    // SOUNDS.OLD\*.voc is 16 characters, one more than the Files field holds.
    click_on("SOUNDS.OLD", true);
    EXPECT_TRUE(shows("OLDTAKE.VOC")) << tmux_screen(t);
    EXPECT_TRUE(shows("C:\\SOUNDS.OLD"));
    EXPECT_FALSE(on_screen_now("No filename specified.")) << tmux_screen(t);
    // And back with the keyboard: ".." is highlighted with Home in the list, then Enter.
    click_on("..");
    tmux_keys(t, {"Enter"});
    EXPECT_TRUE(tmux_wait_gone(t, "OLDTAKE.VOC")) << tmux_screen(t);
    leave("File type");
}

// Whatever the way a file came to be there, Record asks before recording over it; only Yes
// records, and No or Esc leave the file exactly as it was.
struct RecordOverCase {
    const char* name;
    bool default_name_exists; // untitled.voc is there from the start
    const char* chosen;       // typed into the Open File dialog, or null for the default name
    bool earlier_take;        // one take goes into the file first
    bool appears;             // the file appears after it was chosen
    const char* answer;       // to the question at Record
    const char* file;
};

class RecordOverInTerminal : public Dialogs, public testing::WithParamInterface<RecordOverCase> {};

TEST_P(RecordOverInTerminal, AsksBeforeRecordingOverAnyFile)
{
    const RecordOverCase& c = GetParam();
    if (c.default_name_exists)
        put("untitled.voc", {1, 2, 3});
    start();
    open_record_dialog();
    if (c.chosen != nullptr) {
        choose(c.chosen);
        ASSERT_TRUE(tmux_wait_gone(t, "Open File")) << tmux_screen(t);
        ASSERT_FALSE(on_screen_now("record over?")) << "a new file is chosen without a question";
    }
    if (c.earlier_take)
        record_a_take();
    if (c.appears)
        put(c.file, {4, 5, 6});
    const Bytes before = settled_bytes_of(c.file);
    ASSERT_FALSE(before.empty());

    press_record();
    ASSERT_TRUE(shows("File C:\\" + std::string(c.file) + " already exits, record over?")) << tmux_screen(t);
    EXPECT_TRUE(on_screen_now("Warning !"));
    tmux_keys(t, {c.answer});
    if (std::string(c.answer) == "y") {
        ASSERT_TRUE(shows("Recording Voice ")) << tmux_screen(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        tmux_keys(t, {"s"});
        ASSERT_TRUE(tmux_wait_gone(t, "Attention!")) << tmux_screen(t);
        leave("Sample Rate");
        EXPECT_GT(recorded_samples(c.file).size(), 800u) << "recorded over";
    } else {
        ASSERT_TRUE(tmux_wait_gone(t, "record over?")) << tmux_screen(t);
        EXPECT_FALSE(shows("Recording Voice ", 500)) << "nothing is recorded";
        leave("Sample Rate");
        EXPECT_EQ(bytes_of(c.file), before) << "the file is exactly as it was";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecordOverInTerminal,
    testing::Values(RecordOverCase{"default_name_No", true, nullptr, false, false, "n", "untitled.voc"},
                    RecordOverCase{"default_name_Esc", true, nullptr, false, false, "Escape", "untitled.voc"},
                    RecordOverCase{"first_take_No", false, "take1", true, false, "n", "take1.voc"},
                    RecordOverCase{"first_take_Yes", false, "take1", true, false, "y", "take1.voc"},
                    RecordOverCase{"appeared_after_it_was_chosen_Esc", false, "new1", false, true, "Escape",
                                   "new1.voc"}),
    [](const testing::TestParamInfo<RecordOverCase>& info) { return std::string(info.param.name); });

TEST_F(Dialogs, EscInTheQuestionWhenChoosingMeansNo)
{
    put("take1.voc", {1, 2, 3});
    start();
    open_record_dialog();
    choose("take1");
    ASSERT_TRUE(shows("File C:\\take1.voc already exits, record over?")) << tmux_screen(t);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "record over?")) << tmux_screen(t);
    EXPECT_TRUE(shows("C:\\untitled.voc")) << "the name the dialog opened with\n" << tmux_screen(t);
    leave("Sample Rate");
    EXPECT_EQ(bytes_of("take1.voc"), (Bytes{1, 2, 3}));
}

TEST_F(Dialogs, RecordingThatCannotStartLeavesTheDiskAsItWas)
{
    // An output device but no capture device: the disk driver's input file is missing.
    put("untitled.voc", {1, 2, 3});
    start("", {{"SDL_DISKAUDIOINFILE", (dir / "none.raw").string()}});
    open_record_dialog();
    const std::vector<std::string> before = entries_of(dir);
    press_record();
    ASSERT_TRUE(shows("record over?")) << tmux_screen(t);
    tmux_keys(t, {"y"});
    ASSERT_TRUE(shows("Recording Error")) << tmux_screen(t);
    EXPECT_TRUE(on_screen_now("No audio device")) << tmux_screen(t);
    tmux_keys(t, {"Enter"});
    ASSERT_TRUE(tmux_wait_gone(t, "Recording Error"));

    choose("take9");
    ASSERT_TRUE(shows("C:\\take9.voc")) << tmux_screen(t);
    press_record();
    ASSERT_TRUE(shows("No audio device")) << tmux_screen(t);
    tmux_keys(t, {"Enter"});
    leave("Sample Rate");
    EXPECT_EQ(bytes_of("untitled.voc"), (Bytes{1, 2, 3})) << "the file is exactly as it was";
    EXPECT_EQ(entries_of(dir), before) << "and no new file was left behind";
}

// A name typed without an extension is recorded as .voc, whatever pattern was shown and
// whatever the directories on its way are called.
struct ExtensionCase {
    const char* name;
    const char* pattern;
    const char* typed;
    const char* border; // the full name in the top border
    const char* file;   // the file recorded
};

class ExtensionInTerminal : public Dialogs, public testing::WithParamInterface<ExtensionCase> {};

TEST_P(ExtensionInTerminal, NameWithoutExtensionIsRecordedAsVoc)
{
    const ExtensionCase& c = GetParam();
    fs::create_directories(dir / "TAKES.OLD");
    put("SONG.CMF", {0});
    start();
    open_record_dialog();
    tmux_keys(t, {"M-f"});
    ASSERT_TRUE(shows("Open File")) << tmux_screen(t);
    tmux_line(t, c.pattern);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(on_screen_now("Open File")) << "a pattern only lists";
    // The Name field shows the pattern now: it is cleared before the name is typed.
    tmux_keys(t, {"End"});
    for (int i = 0; i < 26; ++i)
        tmux_keys(t, {"BSpace"});
    tmux_line(t, c.typed);
    ASSERT_TRUE(tmux_wait_gone(t, "Open File")) << tmux_screen(t);
    EXPECT_TRUE(shows(c.border)) << tmux_screen(t);
    record_a_take();
    leave("Sample Rate");
    EXPECT_TRUE(fs::exists(dir / c.file)) << c.file;
    recorded_samples(c.file);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ExtensionInTerminal,
    testing::Values(ExtensionCase{"after_a_music_pattern", "*.cmf", "take2", "C:\\take2.voc", "take2.voc"},
                    ExtensionCase{"after_a_cut_pattern", "ABCDEFGHIJ*.CMF", "take2", "C:\\take2.voc", "take2.voc"},
                    ExtensionCase{"in_a_directory_with_a_dot", "*.cmf", "TAKES.OLD\\take3", "C:\\TAKES.OLD\\take3.voc",
                                  "TAKES.OLD/take3.voc"},
                    ExtensionCase{"listed_through_a_lower_case_drive", "c:\\takes.old\\*.cmf", "take6",
                                  "C:\\TAKES.OLD\\take6.voc", "TAKES.OLD/take6.voc"}),
    [](const testing::TestParamInfo<ExtensionCase>& info) { return std::string(info.param.name); });

// The record dialog completes a typed name to the full path it records into, and keeps a long
// one inside the top border's corners.
struct BorderCase {
    const char* name;
    const char* folder; // where the workbench starts
    const char* typed;  // or null: the default name
    const char* shown;
};

class RecordBorder : public Dialogs, public testing::WithParamInterface<BorderCase> {};

TEST_P(RecordBorder, ShowsTheFullNameInsideTheCorners)
{
    const BorderCase& c = GetParam();
    fs::create_directories(dir / "d");
    start(c.folder, {{"DOSDRIVES", "C=" + dir.string() + ";D=" + (dir / "d").string()}});
    open_record_dialog();
    if (c.typed != nullptr) {
        choose(c.typed);
        ASSERT_TRUE(tmux_wait_gone(t, "Open File")) << tmux_screen(t);
    }
    ASSERT_TRUE(shows(c.shown)) << tmux_screen(t);
    const std::string border = screen_rows(tmux_screen(t), 2, 2);
    const auto [col, row] = find_on_screen(border, "\u250c"); // the top left corner
    EXPECT_EQ(col, 6) << border;
    EXPECT_EQ(find_on_screen(border, "\u2510").first, 50) << "the top right corner stays\n" << border;
    leave("Sample Rate");
}

INSTANTIATE_TEST_SUITE_P(
    Names, RecordBorder,
    testing::Values(BorderCase{"drive_and_name", "", "d:take4", "D:\\take4.voc"},
                    BorderCase{"from_the_root", "TAKES", "\\take5", "C:\\take5.voc"},
                    BorderCase{"long_default_name", "RECORDS/SESSION1/MONDAY/MORNING/EARLY", nullptr,
                               "\\MORNING\\EARLY\\untitled.voc"}),
    [](const testing::TestParamInfo<BorderCase>& info) { return std::string(info.param.name); });

TEST_F(Dialogs, QueuedShortNameStillPlaysItsFileWhenASiblingAppears)
{
    put("SOUNDS/Long take one.voc", square_voice(0.5, 16));
    start("SOUNDS");
    open_play_dialog();
    ASSERT_TRUE(shows("LONG~")) << tmux_screen(t);
    click_on("LONG~", true);
    ASSERT_TRUE(queued("C:\\SOUNDS\\LONG~")) << tmux_screen(t);
    // A sibling with the same beginning sorts before it.
    put("SOUNDS/Long take a.voc", square_voice(0.5, 64));
    tmux_bytes(t, sgr_click(play_col, play_buttons_row));
    ASSERT_TRUE(shows("Playing voice file")) << tmux_screen(t);
    ASSERT_TRUE(tmux_wait_gone(t, "Playing voice file", 8000)) << tmux_screen(t);
    leave("File type");
    const auto expected = rendered_samples((dir / "SOUNDS/Long take one.voc").string(), dir / "one.wav");
    ASSERT_GT(expected.size(), 40000u);
    EXPECT_EQ(samples_of(dir / "played.raw", 0), expected) << "the file that was queued played";
}

TEST_F(Dialogs, VoiceCutShortWhileItPlaysSaysPlayingVoiceError)
{
    put("LONG.VOC", square_voice(20, 20));
    start();
    open_play_dialog();
    type_into_files("LONG.VOC");
    ASSERT_TRUE(queued("C:\\LONG.VOC")) << tmux_screen(t);
    tmux_bytes(t, sgr_click(play_col, play_buttons_row));
    ASSERT_TRUE(shows("Playing voice file")) << tmux_screen(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::resize_file(dir / "LONG.VOC", 100);
    ASSERT_TRUE(shows("Playing voice error!", 8000)) << tmux_screen(t);
    EXPECT_TRUE(on_screen_now("Read voice file error")) << tmux_screen(t);
    tmux_keys(t, {"Enter"});
    ASSERT_TRUE(tmux_wait_gone(t, "Playing voice error!")) << tmux_screen(t);
    EXPECT_TRUE(tmux_wait_gone(t, "Outputting")) << "back in the dialog, the queue played";
    leave("File type");
}

TEST_F(Dialogs, OkButtonQueuesTheTypedNameAndTabVisitsTheControlsInTheirOrder)
{
    put("TAKE1.VOC", square_voice(0.1, 20));
    start();
    open_play_dialog();
    type_into_files("TAKE1.VOC", false);
    tmux_bytes(t, sgr_click(ok_col, play_buttons_row));
    EXPECT_TRUE(queued("C:\\TAKE1.VOC")) << tmux_screen(t);

    // From Cancel (C moves the focus there), Tab goes through OK, Play, Help and the two radio
    // buttons in the table's order; the focused one takes the second colour, yellow on black.
    tmux_keys(t, {"c"});
    const std::vector<std::pair<int, int>> order = {{cancel_col, play_buttons_row}, {ok_col, play_buttons_row},
                                                    {play_col, play_buttons_row},   {help_col, play_buttons_row},
                                                    {radio_col, voice_radio_row},   {radio_col, music_radio_row}};
    for (std::size_t step = 0; step < order.size(); ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const std::string coloured = tmux_screen(t, true);
        for (std::size_t k = 0; k < order.size(); ++k) {
            const auto cell = row_colours(coloured, order[k].second)[static_cast<std::size_t>(order[k].first)];
            EXPECT_EQ(cell.fg == ansi_bright_yellow && cell.bg == ansi_black, k == step)
                << "after " << step << " Tabs, control " << k << "\n" << tmux_screen(t);
        }
        tmux_keys(t, {"Tab"});
    }
    // On through the queue, file and directory lists and the Files field, back to Cancel.
    tmux_keys(t, {"Tab", "Tab", "Tab"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    tmux_keys(t, {"Tab"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto cancel = row_colours(tmux_screen(t, true), play_buttons_row)[cancel_col];
    EXPECT_EQ(cancel.fg, ansi_bright_yellow) << "the round ends where it began\n" << tmux_screen(t);
    EXPECT_EQ(row_colours(tmux_screen(t, true), play_buttons_row)[ok_col].bg, ansi_cyan);
    leave("File type");
}

// The keys of the recording box: S, Enter, Esc and Space stop; P pauses and C continues.
class RecordingKeys : public Dialogs, public testing::WithParamInterface<const char*> {};

TEST_P(RecordingKeys, StopTheRecordingAndLeaveAValidFile)
{
    start();
    open_record_dialog();
    press_record();
    ASSERT_TRUE(shows("Recording Voice ")) << tmux_screen(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    tmux_keys(t, {GetParam()});
    ASSERT_TRUE(tmux_wait_gone(t, "Attention!")) << tmux_screen(t);
    EXPECT_FALSE(shows("Recording voice error!", 300));
    leave("Sample Rate");
    EXPECT_GT(recorded_samples("untitled.voc").size(), 1000u);
}

INSTANTIATE_TEST_SUITE_P(Keys, RecordingKeys, testing::Values("s", "Enter", "Escape", "Space"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST_F(Dialogs, PauseHoldsTheRecordingAndContinueGoesOn)
{
    start();
    open_record_dialog();
    press_record();
    ASSERT_TRUE(shows("Recording Voice ")) << tmux_screen(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    tmux_keys(t, {"p"});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto paused_at = fs::file_size(dir / "untitled.voc");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(fs::file_size(dir / "untitled.voc"), paused_at) << "nothing is written while paused";
    EXPECT_TRUE(on_screen_now("Recording Voice ")) << "the box stays up";
    tmux_keys(t, {"c"});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_GT(fs::file_size(dir / "untitled.voc"), paused_at) << "the recording goes on";
    tmux_keys(t, {"s"});
    ASSERT_TRUE(tmux_wait_gone(t, "Attention!")) << tmux_screen(t);
    leave("Sample Rate");
    // The microphone's first samples, then, after the pause, a later stretch of them: what came
    // in while paused is left out.
    const Bytes samples = recorded_samples("untitled.voc", false);
    const auto gap = std::mismatch(samples.begin(), samples.end(), mic.begin());
    const auto before_pause = static_cast<std::size_t>(gap.first - samples.begin());
    ASSERT_GT(before_pause, 1000u);
    ASSERT_LT(before_pause + 1000, samples.size()) << "samples after the pause";
    const auto resumed = std::search(mic.begin() + static_cast<std::ptrdiff_t>(before_pause), mic.end(), gap.first,
                                     samples.end());
    EXPECT_NE(resumed, mic.end()) << "the rest is the microphone's, from later on";
    EXPECT_GT(resumed - mic.begin(), static_cast<std::ptrdiff_t>(before_pause) + 4000) << "half a second was left out";
}

// Errors that stop one queued voice from starting; the dialog carries on afterwards.
struct PlayErrorCase {
    const char* name;
    const char* blaster;
    bool remove_after_queueing;
    const char* text;
};

class PlayErrors : public Dialogs, public testing::WithParamInterface<PlayErrorCase> {};

TEST_P(PlayErrors, AreShownUnderPlayingVoiceFileError)
{
    const PlayErrorCase& c = GetParam();
    put("SOUNDS/TAKE1.VOC", square_voice(0.2, 20));
    start("SOUNDS", {{"BLASTER", c.blaster}});
    open_play_dialog();
    type_into_files("TAKE1.VOC");
    ASSERT_TRUE(queued("C:\\SOUNDS\\TAKE1.VOC")) << tmux_screen(t);
    if (c.remove_after_queueing)
        fs::remove(dir / "SOUNDS/TAKE1.VOC");
    tmux_bytes(t, sgr_click(play_col, play_buttons_row));
    ASSERT_TRUE(shows("Playing Voice File Error")) << tmux_screen(t);
    EXPECT_TRUE(on_screen_now(c.text)) << tmux_screen(t);
    tmux_keys(t, {"Enter"});
    ASSERT_TRUE(tmux_wait_gone(t, "Playing Voice File Error")) << tmux_screen(t);
    EXPECT_EQ(screen_rows(tmux_screen(t), 14, 20).find("TAKE1.VOC"), std::string::npos) << "the queue was played through";
    leave("File type");
}

INSTANTIATE_TEST_SUITE_P(
    Errors, PlayErrors,
    testing::Values(PlayErrorCase{"file_gone", "A220 I7", true, "Open C:\\SOUNDS\\TAKE1.VOC file error"},
                    PlayErrorCase{"no_interrupt", "A220 I9", false, "Interrupt error"}),
    [](const testing::TestParamInfo<PlayErrorCase>& info) { return std::string(info.param.name); });

// A drive that cannot be read, chosen in the Open File dialog: Retry looks again, Cancel stays
// where the listing was.
struct UnreadableCase {
    const char* name;
    const char* answer;
    const char* listed; // the file list afterwards
    const char* label;
};

class UnreadableDrive : public Dialogs, public testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableDrive, AsksRetryOrCancel)
{
    const UnreadableCase& c = GetParam();
    put("HERE.VOC", {0});
    start("", {{"DOSDRIVES", "A=" + (dir / "floppy").string() + ";C=" + dir.string()}});
    open_record_dialog();
    tmux_keys(t, {"M-f"});
    ASSERT_TRUE(shows("Open File")) << tmux_screen(t);
    click_on("[-A-]", true);
    ASSERT_TRUE(shows("Unable to read from drive A:")) << tmux_screen(t);
    EXPECT_TRUE(on_screen_now("System Error"));
    EXPECT_TRUE(on_screen_now("Retry"));
    if (std::string(c.answer) == "r") {
        tmux_keys(t, {"r"}); // still no diskette: asked again
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(shows("Unable to read from drive A:")) << tmux_screen(t);
        put("floppy/DISK.VOC", {0}); // the diskette goes in
    }
    tmux_keys(t, {c.answer});
    ASSERT_TRUE(tmux_wait_gone(t, "System Error")) << tmux_screen(t);
    EXPECT_TRUE(shows(c.listed)) << tmux_screen(t);
    EXPECT_TRUE(shows(c.label)) << tmux_screen(t);
    tmux_keys(t, {"Escape"});
    ASSERT_TRUE(tmux_wait_gone(t, "Open File")) << tmux_screen(t);
    leave("Sample Rate");
}

INSTANTIATE_TEST_SUITE_P(Answers, UnreadableDrive,
                         testing::Values(UnreadableCase{"Retry_with_a_diskette", "r", "DISK.VOC", "A:\\"},
                                         UnreadableCase{"Cancel", "c", "HERE.VOC", "C:\\"}),
                         [](const testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

} // namespace
