// The record dialog: the name in its top border, the sample rate's steps and limits, its keys,
// and choosing the file to record into through the Open File dialog.
#include "record_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controls/help_window.h"
#include "app/wrapped_message.h"
#include "controls/text_fit.h"
#include "ui/screen.h"

using namespace record_test;

namespace {

// Screen places of the dialog's buttons (the dialog stands at column 6, row 2).
constexpr Cell up_button{31, 10};
// Each cell must lie on the button's text: Down covers columns 36 to 39 of row 10, and on row 14
// Record covers 15 to 20, Cancel 29 to 34 and Help 43 to 46. The first test checks those places,
// so a moved button shows there as well as in clicks that go astray.
constexpr Cell down_button{37, 10};
constexpr Cell record_button{17, 14};
constexpr Cell help_button{45, 14};
constexpr Cell cancel_button{31, 14};

// Fixture for the record dialog's tests. TAKE1.VOC exists in the root of C:, so choosing take1
// brings up the question about recording over it; SOUNDS exists on both drives, so a path can show
// which drive it ended on. Choosing a file takes two steps: choose opens the Open File dialog, and
// type_pending_name answers it once it waits for input.
class RecordDialog : public DialogTest {
protected:
    RecordDialog()
    {
        file("c/TAKE1.VOC", "an old take");
        dir("c/SOUNDS");
        dir("d/SOUNDS");
    }

    static void click(Cell at) { test::click(at.col, at.row); }

    // Opens the Open File dialog with Alt+F, types a name over the pattern and accepts it.
    static void choose(const std::string& name) { test::type(std::string(alt_f)); pending_name = name; }
    // Goes in the step after choose, when the Open File dialog has the keys. The first key
    // replaces the pattern, so nothing is wiped first. Being static and without arguments, it can
    // stand in a list of steps by its name.
    static void type_pending_name() { test::type(pending_name + "\r"); }
    // Carries the name from one step to the next. It is static and so outlives a test; choose has
    // to set it before type_pending_name reads it.
    static inline std::string pending_name;

    static std::string title_row() { return test::row_text(2); }
};

TEST_F(RecordDialog, OpensWithUntitledInTheRootCentredInTheTopBorderAndRate8000)
{
    start_dialogs();
    std::int32_t result = 0;
    EXPECT_TRUE(run_steps(&record_dialog,
                          {[] {
                               EXPECT_EQ(record_name, "C:\\untitled.voc") << "one separator after the root";
                               // Kept beside record_name because answering No to the question
                               // about recording over a file goes back to it.
                               EXPECT_EQ(name_at_open, record_name);
                               // The name's 15 characters start at 6 + (44 - 15) / 2 = 20, the
                               // half column being dropped. Columns 19 and 35, next to it on both
                               // sides, must still show the border line.
                               EXPECT_EQ(test::text_at(20, 2, 15), "C:\\untitled.voc");
                               EXPECT_EQ(test::char_at(19, 2), CH_HLINE);
                               EXPECT_EQ(test::char_at(35, 2), CH_HLINE);
                               EXPECT_EQ(sample_rate, 8000);
                               EXPECT_EQ(test::text_at(9, 10, 11), "Sample Rate");
                               // The rate takes five columns whatever its number of digits, so
                               // 8000 has a leading blank where 11000 has a digit.
                               EXPECT_EQ(test::text_at(21, 10, 5), " 8000");
                               EXPECT_EQ(test::text_at(30, 10, 3), "Up ");
                               EXPECT_EQ(test::text_at(36, 10, 4), "Down");
                               EXPECT_EQ(test::text_at(25, 3, 6), " File ");
                               EXPECT_EQ(test::text_at(15, 14, 6), "Record");
                               EXPECT_EQ(test::text_at(29, 14, 6), "Cancel");
                               EXPECT_EQ(test::text_at(43, 14, 4), "Help");
                               test::type(esc);
                           }},
                          &result));
    EXPECT_EQ(result, -1);
}

TEST_F(RecordDialog, NameOfADirectoryIsCentredByItsLength)
{
    start_dialogs("C=c;D=d", "c/SOUNDS");
    EXPECT_TRUE(run_steps(&record_dialog, {[] {
                              EXPECT_EQ(record_name, "C:\\SOUNDS\\untitled.voc");
                              EXPECT_EQ(test::text_at(17, 2, 22), "C:\\SOUNDS\\untitled.voc") << "6 + (44 - 22) / 2";
                              test::type(esc);
                          }}));
}

TEST_F(RecordDialog, NameWiderThanTheBorderIsShortenedAroundItsLastNames)
{
    dir("c/RECORDS/SESSION1/MONDAY/MORNING");
    start_dialogs("C=c;D=d", "c/RECORDS/SESSION1/MONDAY/MORNING");
    EXPECT_TRUE(run_steps(&record_dialog, {[] {
                              EXPECT_EQ(record_name, "C:\\RECORDS\\SESSION1\\MONDAY\\MORNING\\untitled.voc");
                              // The full name has 47 characters, too many for 42. The expected
                              // text comes from fit_text itself, so this checks width and
                              // placement, not how the name is shortened. At the full 42
                              // characters it would start at 6 + 2 / 2 = 7, right beside the
                              // corner.
                              const std::string shown = fit_text(record_name, 42);
                              ASSERT_LE(shown.size(), 42u);
                              const int column = 6 + (44 - static_cast<int>(shown.size())) / 2;
                              EXPECT_EQ(test::text_at(column, 2, static_cast<int>(shown.size())), shown);
                              EXPECT_NE(shown.find("untitled.voc"), std::string::npos);
                              EXPECT_EQ(test::char_at(6, 2), CH_TOP_LEFT) << "the corners stay";
                              EXPECT_EQ(test::char_at(50, 2), CH_TOP_RIGHT);
                              test::type(esc);
                          }}));
    EXPECT_EQ(record_name, "C:\\RECORDS\\SESSION1\\MONDAY\\MORNING\\untitled.voc") << "the name itself is whole";
}

// The ups are clicked before the downs, from a rate of 8000. shown is the rate as drawn,
// right-aligned in five characters. name becomes part of the test's name, where only letters,
// digits and underscores are allowed.
struct RateCase {
    const char* name;
    int ups;
    int downs;
    std::int16_t rate;
    const char* shown;
};

class RecordDialogRate : public RecordDialog, public testing::WithParamInterface<RateCase> {};

TEST_P(RecordDialogRate, StepsOf1000Within4000And11000)
{
    start_dialogs();
    EXPECT_TRUE(run_steps(&record_dialog, {[] {
                              for (int i = 0; i < GetParam().ups; ++i)
                                  click(up_button);
                              for (int i = 0; i < GetParam().downs; ++i)
                                  click(down_button);
                          },
                                           [] {
                                               EXPECT_EQ(sample_rate, GetParam().rate);
                                               EXPECT_STREQ(rate_text, GetParam().shown);
                                               EXPECT_EQ(test::text_at(21, 10, 5), GetParam().shown);
                                               test::type(esc);
                                           }}));
}

// Clicks beyond a limit are dropped, not saved up. Six ups from 8000 stop at 11000 after three,
// and one down then gives 10000; had the other three counted, the result would still be at the
// top. Five ups stop at 11000 and seven downs at 4000 in the same way.
INSTANTIATE_TEST_SUITE_P(
    UpAndDown, RecordDialogRate,
    testing::Values(RateCase{"Up_from_8000", 1, 0, 9000, " 9000"}, RateCase{"Up_to_11000", 3, 0, 11000, "11000"},
                    RateCase{"Up_past_11000", 5, 0, 11000, "11000"}, RateCase{"Down_to_4000", 0, 4, 4000, " 4000"},
                    RateCase{"Down_past_4000", 0, 7, 4000, " 4000"},
                    RateCase{"Down_from_the_top", 6, 1, 10000, "10000"},
                    RateCase{"Up_from_the_bottom", 0, 9, 4000, " 4000"}),
    [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// Moves both the rate and the name off their defaults, then leaves with Esc. The second run uses
// the same globals without a new start_dialogs, so the defaults it shows are set by the dialog
// itself. The Open File dialog differs: it reopens where it was left.
TEST_F(RecordDialog, ReopeningStartsAgainFromUntitledAnd8000)
{
    start_dialogs();
    EXPECT_TRUE(run_steps(&record_dialog, {[] { click(up_button); },
                                           [] { choose("take2"); },
                                           type_pending_name,
                                           [] {
                                               EXPECT_EQ(record_name, "C:\\take2.voc");
                                               EXPECT_EQ(sample_rate, 9000);
                                               test::type(esc);
                                           }}));
    EXPECT_TRUE(run_steps(&record_dialog, {[] {
                              EXPECT_EQ(record_name, "C:\\untitled.voc");
                              EXPECT_EQ(sample_rate, 8000);
                              test::type(esc);
                          }}));
}

struct KeyCase {
    const char* name;
    std::string keys;
    std::int16_t focus;
};

class RecordDialogKeys : public RecordDialog, public testing::WithParamInterface<KeyCase> {};

TEST_P(RecordDialogKeys, LettersMoveTheFocus)
{
    start_dialogs();
    EXPECT_TRUE(run_steps(&record_dialog, {[] { test::type(GetParam().keys); },
                                           [] {
                                               EXPECT_EQ(focus_index, GetParam().focus);
                                               test::type(esc);
                                           }}));
}

// Case makes no difference, as C and c both lead to 4. The letter u is shared by Up and Cancel, so
// its goal depends on where the focus stands: after a Tab it is 10, after Shift+Tab (ESC [ Z) it
// is 5.
INSTANTIATE_TEST_SUITE_P(
    Letters, RecordDialogKeys,
    testing::Values(KeyCase{"C_to_Help", "C", 4}, KeyCase{"c_to_Help", "c", 4}, KeyCase{"D_to_Up", "d", 10},
                    KeyCase{"F_to_File", "f", 3}, KeyCase{"R_to_Record", "R", 2},
                    KeyCase{"U_forward_to_Up", "\tu", 10},
                    KeyCase{"U_backward_to_Cancel", "\x1b[Zu", 5}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(RecordDialog, OtherKeySaysItDoesNothing)
{
    start_dialogs();
    EXPECT_TRUE(run_steps(&record_dialog, {[] { test::type("x"); },
                                           [] {
                                               EXPECT_TRUE(on_screen("That key you pressed doesn't do anything!"));
                                               EXPECT_TRUE(on_screen("Error!"));
                                               test::type("\r");
                                           },
                                           [] {
                                               EXPECT_FALSE(on_screen("doesn't do anything"));
                                               click(cancel_button);
                                           }}));
}

TEST_F(RecordDialog, HelpShowsTheRecordingHelpText)
{
    const fs::path folder = host("c/program");
    dir("c/program");
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the dialog looks for it. The folder has to exist first, since a stream creates no folders.
    std::ofstream(folder / "sonatr.hlp") << "How to record\n";
    start_dialogs();
    std::string dos;
    ASSERT_EQ(pc::dos::dos_path_from_host(folder.string(), dos), 0);
    // The help file's name is appended to program_dir directly, so the path has to end in a
    // separator, and it is a DOS path, not the host's.
    program_dir = dos + "\\";
    // F1 arrives from the terminal as ESC O P; the other round uses the Help button. Both must
    // open the same text.
    for (const std::string& open_help : {std::string("\x1bOP"), std::string("button")}) {
        SCOPED_TRACE(open_help);
        // Emptied so that the check after the run proves this round set it, not the one before.
        help_path.clear();
        EXPECT_TRUE(run_steps(&record_dialog, {[open_help] {
                                                   if (open_help == "button")
                                                       click(help_button);
                                                   else
                                                       test::type(open_help);
                                               },
                                               [] {
                                                   EXPECT_TRUE(on_screen("How to record"));
                                                   // Esc closes only the window in front: this one
                                                   // shuts the help, the one in the next step the
                                                   // record dialog.
                                                   test::type(esc);
                                               },
                                               [] {
                                                   EXPECT_FALSE(on_screen("How to record"));
                                                   test::type(esc);
                                               }}));
        EXPECT_EQ(help_path, program_dir + "sonatr.hlp");
    }
    // A global that outlives the test; left set, it would point later tests into this tree's
    // folder.
    program_dir.clear();
}

TEST_F(RecordDialog, ChosenNewFileStandsInTheBorderWithoutAQuestion)
{
    start_dialogs();
    EXPECT_TRUE(run_steps(&record_dialog, {[] { choose("take2"); },
                                           [] {
                                               EXPECT_TRUE(on_screen("Open File"));
                                               EXPECT_EQ(open_pattern, "*.voc");
                                               type_pending_name();
                                           },
                                           [] {
                                               EXPECT_FALSE(on_screen("Open File"));
                                               EXPECT_FALSE(on_screen("record over?"));
                                               EXPECT_EQ(record_name, "C:\\take2.voc");
                                               EXPECT_EQ(test::text_at(22, 2, 12), "C:\\take2.voc") << "6 + (44 - 12) / 2";
                                               test::type(esc);
                                           }}));
}

struct AnswerCase {
    const char* name;
    const char* answer;
    const char* kept_name;
};

class RecordDialogOverwrite : public RecordDialog, public testing::WithParamInterface<AnswerCase> {};

// Chooses new1 first, then the existing take1, so three names are in play: the one at opening, one
// accepted since and the one in question. This tells whether No goes back one choice or to the
// start.
TEST_P(RecordDialogOverwrite, ExistingFileIsRecordedOverUnlessTheAnswerIsNo)
{
    start_dialogs();
    EXPECT_TRUE(run_steps(&record_dialog, {[] { choose("new1"); },
                                           type_pending_name,
                                           [] {
                                               EXPECT_EQ(record_name, "C:\\new1.voc");
                                               choose("take1");
                                           },
                                           type_pending_name,
                                           [] {
                                               EXPECT_TRUE(on_screen("File C:\\take1.voc already exits, record over?"))
                                                   << screen_text();
                                               EXPECT_TRUE(on_screen("Warning !"));
                                               EXPECT_TRUE(on_screen("Yes"));
                                               test::type(GetParam().answer);
                                           },
                                           [] {
                                               EXPECT_FALSE(on_screen("record over?"));
                                               EXPECT_EQ(record_name, GetParam().kept_name);
                                               EXPECT_NE(title_row().find(GetParam().kept_name), std::string::npos);
                                               test::type(esc);
                                           }}));
}

INSTANTIATE_TEST_SUITE_P(Answers, RecordDialogOverwrite,
                         testing::Values(AnswerCase{"No_gives_back_the_name_at_opening", "n", "C:\\untitled.voc"},
                                         AnswerCase{"Yes_keeps_it", "y", "C:\\take1.voc"},
                                         AnswerCase{"Esc_means_No", "\x1b", "C:\\untitled.voc"}),
                         [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// The question comes to 5 + 50 + 28 = 83 characters, more than the 80 columns of the screen, so it
// has to be wrapped.
TEST_F(RecordDialog, LongNameInTheQuestionIsShownWholeOnSeveralLines)
{
    file("c/RECORDS/SESSION1/MONDAY/MORNING/EARLY/TAKE1.VOC");
    start_dialogs("C=c;D=d", "c/RECORDS/SESSION1/MONDAY/MORNING/EARLY");
    EXPECT_TRUE(run_steps(&record_dialog, {[] { choose("take1"); },
                                           type_pending_name,
                                           [] {
                                               const std::string question =
                                                   "File C:\\RECORDS\\SESSION1\\MONDAY\\MORNING\\EARLY\\take1.voc "
                                                   "already exits, record over?";
                                               const auto lines = wrap_text(question, wrapped_line_width);
                                               ASSERT_GT(lines.size(), 1u);
                                               for (const std::string& line : lines)
                                                   EXPECT_TRUE(on_screen(line)) << line << "\n" << screen_text();
                                               // The box stands whole within the screen: its sides
                                               // frame every line.
                                               for (const std::string& line : lines) {
                                                   const Cell at = find_on_screen(line);
                                                   const std::string row = test::row_text(at.row);
                                                   // Searches left from the line's start for one side
                                                   // of the box, then right from it for the other; npos
                                                   // means that side is missing from the row.
                                                   EXPECT_NE(row.rfind('\xB3', at.col), std::string::npos);
                                                   EXPECT_NE(row.find('\xB3', at.col), std::string::npos);
                                               }
                                               test::type("y");
                                           },
                                           [] { test::type(esc); }}));
}

// Cancelling leaves record_name at C:\take1.voc, and since that file exists the question is put
// again even though it was answered Yes before. Answering Yes once more keeps the name.
TEST_F(RecordDialog, CancellingTheOpenFileDialogAsksAgainAboutTheChosenFile)
{
    start_dialogs();
    EXPECT_TRUE(run_steps(&record_dialog, {[] { choose("take1"); },
                                           type_pending_name,
                                           [] {
                                               // ASSERT ends only this step; without the question
                                               // no y is fed, so it cannot land in the record
                                               // dialog as a letter.
                                               ASSERT_TRUE(on_screen("record over?"));
                                               test::type("y");
                                           },
                                           [] { test::type(alt_f); },
                                           [] {
                                               ASSERT_TRUE(on_screen("Open File"));
                                               test::type(esc);
                                           },
                                           [] {
                                               EXPECT_TRUE(on_screen("File C:\\take1.voc already exits, record over?"));
                                               test::type("y");
                                           },
                                           [] {
                                               EXPECT_EQ(record_name, "C:\\take1.voc");
                                               test::type(esc);
                                           }}));
}

// untitled.voc is created on disk, so the question stays away because of the name, not because the
// file is missing.
TEST_F(RecordDialog, CancellingWithTheUntitledNameAsksNothing)
{
    file("c/untitled.voc", "exists");
    start_dialogs();
    EXPECT_TRUE(run_steps(&record_dialog, {[] { test::type(alt_f); },
                                           [] { test::type(esc); },
                                           [] {
                                               EXPECT_FALSE(on_screen("record over?"));
                                               EXPECT_EQ(record_name, "C:\\untitled.voc");
                                               test::type(esc);
                                           }}));
}

// typed goes into the Open File dialog. The record_name member is the expected path; in the test
// the bare record_name is the dialog's global and GetParam().record_name this one.
struct TypedCase {
    const char* name;
    const char* typed;
    const char* record_name;
};

class RecordDialogTypedPath : public RecordDialog, public testing::WithParamInterface<TypedCase> {};

TEST_P(RecordDialogTypedPath, NameJoinsTheDirectoryShownUnlessItNamesItsOwn)
{
    dir("d/DEEP");
    start_dialogs();
    // DOS keeps a current directory per drive. Giving D: one other than its root lets the result
    // for d:take3 be told from D:\take3.voc.
    ASSERT_EQ(pc::dos::change_directory("D:\\DEEP"), 0) << "D:'s own current directory; C: stays current";
    EXPECT_TRUE(run_steps(&record_dialog, {[] { choose(GetParam().typed); },
                                           type_pending_name,
                                           [] {
                                               EXPECT_EQ(record_name, GetParam().record_name);
                                               test::type(esc);
                                           }}));
}

// A relative path joins C:\, the directory shown, even if the folder does not exist, as with
// OLD.DIR. A path from the root gets just the drive, and its slashes stay as typed. d:take3 takes
// D:'s own directory and gives D:\DEEP\take3.voc. The extension is added unless the last part has
// one: take3.v keeps its .v, while the dot in OLD.DIR does not count.
INSTANTIATE_TEST_SUITE_P(
    Names, RecordDialogTypedPath,
    testing::Values(TypedCase{"in_the_directory_shown", "SOUNDS\\take3", "C:\\SOUNDS\\take3.voc"},
                    TypedCase{"with_its_own_drive", "D:\\SOUNDS\\take3", "D:\\SOUNDS\\take3.voc"},
                    TypedCase{"from_the_root", "\\SOUNDS\\take3.v", "C:\\SOUNDS\\take3.v"},
                    TypedCase{"from_the_root_with_slashes", "/SOUNDS/take3", "C:/SOUNDS/take3.voc"},
                    TypedCase{"on_a_drive_in_its_current_directory", "d:take3", "D:\\DEEP\\take3.voc"},
                    TypedCase{"in_a_directory_with_a_dot", "OLD.DIR\\take3", "C:\\OLD.DIR\\take3.voc"}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST_F(RecordDialog, DirectoryChosenInTheOpenFileDialogIsWhereTheNameGoes)
{
    start_dialogs();
    EXPECT_TRUE(run_steps(&record_dialog, {[] { choose(""); },
                                           [] { test::type("SOUNDS\\*.voc\r"); },
                                           [] {
                                               EXPECT_EQ(open_dir, "SOUNDS\\");
                                               // After the pattern was entered the field no longer
                                               // types over its text, so End and 26 deletes clear
                                               // it before the name.
                                               std::string keys = "\x1b[F";
                                               for (int i = 0; i < 26; ++i)
                                                   keys += "\x7f";
                                               test::type(keys + "take4\r");
                                           },
                                           [] {
                                               EXPECT_EQ(record_name, "C:\\SOUNDS\\take4.voc");
                                               std::string cwd;
                                               pc::dos::get_cwd(cwd);
                                               EXPECT_EQ(cwd, "C:\\") << "the Open File dialog put the start back";
                                               test::type(esc);
                                           }}));
}

TEST_F(RecordDialog, RecordWithoutACardSaysSo)
{
    start_dialogs();
    ::setenv("BLASTER", "A240 I7", 1);
    EXPECT_TRUE(run_steps(&record_dialog, {[] { click(record_button); },
                                           [] {
                                               EXPECT_TRUE(on_screen("Sound Blaster card not found")) << screen_text();
                                               EXPECT_TRUE(on_screen("Recording Error"));
                                               test::type("\r");
                                           },
                                           [] {
                                               EXPECT_EQ(record_name, "C:\\untitled.voc") << "the dialog stays as it was";
                                               test::type(esc);
                                           }}));
    ::unsetenv("BLASTER");
    // A failed start must leave no file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(host("c/untitled.voc")));
}

// The Open File dialog accepts a path into a missing folder, and C:\NOPE\take.voc becomes the
// record name; the error comes only after Record is clicked. The dialog then stays open, so an Esc
// is still needed to leave it.
TEST_F(RecordDialog, RecordIntoAMissingDirectorySaysTheFileCannotBeCreated)
{
    start_dialogs();
    EXPECT_TRUE(run_steps(&record_dialog, {[] { choose("\\NOPE\\take"); },
                                           type_pending_name,
                                           [] { click(record_button); },
                                           [] {
                                               EXPECT_TRUE(on_screen("Create C:\\NOPE\\take.voc file error"))
                                                   << screen_text();
                                               EXPECT_TRUE(on_screen("Recording Error"));
                                               test::type("\r");
                                           },
                                           [] { test::type(esc); }}));
}

} // namespace
