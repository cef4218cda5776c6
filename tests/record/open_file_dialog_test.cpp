// The Open File dialog over a real folder tree: typed names and patterns, picking from its lists,
// and the drive and directory it leaves behind.
#include "record_fixture.h"

#include "app/entry_text.h"
#include "controls/list_box.h"

using namespace record_test;

namespace {

// Drives the Open File dialog with the keys and clicks a user would give, then checks the screen
// and the globals it leaves behind. A test lays out the tree, calls start_dialogs and hands
// run_steps a list of steps: one feeds input, the next looks at the outcome before feeding more. A
// pattern or a directory relists and keeps the dialog open; a plain name closes it with result 1,
// Esc or Cancel with -1. The directory and pattern live in open_dir and open_pattern, the accepted
// name in entry_text.
class OpenFileDialog : public DialogTest {
protected:
    OpenFileDialog()
    {
        file("c/README.TXT");
        file("c/SOUNDS/TAKE1.VOC");
        file("c/SOUNDS/NOTES.TXT");
        dir("c/SOUNDS/OLD");
        file("d/ROOT.VOC");
        file("d/SOUNDS/D1.VOC");
        file("d/SOUNDS/D2.CMF");
    }

    // Entries 3 and 5 of the dialog's controls are the file list and the directory list.
    // list_items casts them to ListBox unchecked, so moving controls in that table means changing
    // these two numbers.
    static std::vector<std::string> files() { return list_items(3); }
    static std::vector<std::string> directories() { return list_items(5); }
    static std::vector<std::string> list_items(std::int16_t entry)
    {
        return static_cast<ListBox*>(open_file_dialog.controls[entry])->items;
    }
    static std::string name_field()
    {
        char text[128] = "";
        get_control_text(OPEN_NAME_ID, text, sizeof text);
        return text;
    }
    // What replaces the Name field's text and presses Enter: after the first key the field no
    // longer types over its text, so the keys go to its end and wipe it first.
    static std::string retyped(const std::string& text)
    {
        // ESC [ F is the End key and 0x7F deletes the character before the cursor. Relisting
        // leaves a pattern of at most 12 characters in the field, so 26 deletes empty it with some
        // to spare.
        std::string keys = "\x1b[F";
        for (int i = 0; i < 26; ++i)
            keys += "\x7f";
        return keys + text + "\r";
    }
    static std::string cwd()
    {
        std::string path;
        pc::dos::get_cwd(path);
        return path;
    }
    // A list entry's text on the screen, searched in the directory list's columns.
    static void click_directory_entry(const std::string& text)
    {
        const Cell at = find_on_screen(text, 13);
        // Once SOUNDS has been picked, the Name field on row 8 holds that text too, so the column
        // is checked before clicking. ASSERT leaves just this helper: on failure no click is fed
        // and the calling step carries on.
        ASSERT_GE(at.col, 41) << "\"" << text << "\" stands in the directory list\n" << screen_text();
        test::click(at.col, at.row);
    }
};

// The root of C: holds only README.TXT, so the file list is empty under *.voc, and a root has no
// .. entry above its folders and drives.
TEST_F(OpenFileDialog, OpensOnTheCurrentDirectoryWithThePatternInTheNameField)
{
    start_dialogs();
    std::int32_t result = 0;
    EXPECT_TRUE(run_steps(&open_file_dialog,
                          {[] {
                               EXPECT_EQ(name_field(), "*.voc");
                               EXPECT_EQ(files(), std::vector<std::string>{});
                               EXPECT_EQ(directories(), (std::vector<std::string>{"SOUNDS", "[-A-]", "[-C-]", "[-D-]"}));
                               EXPECT_EQ(test::char_at(21, 5), 0xDA) << "the frame's corner";
                               EXPECT_EQ(test::text_at(24, 6, 9), "Open File");
                               EXPECT_EQ(test::text_at(41, 6, 2), "OK");
                               EXPECT_EQ(test::text_at(49, 6, 6), "Cancel");
                               EXPECT_EQ(test::text_at(24, 8, 11), "Name \xB3*.voc");
                               EXPECT_EQ(test::text_at(43, 10, 12), "Directory is");
                               EXPECT_EQ(trimmed(41, 11, 16), "      C:\\");
                               test::type(esc);
                           }},
                          &result));
    EXPECT_EQ(result, -1);
}

TEST_F(OpenFileDialog, TypedPathAndPatternMoveTheListingAndEscRestoresTheStart)
{
    start_dialogs();
    std::int32_t result = 0;
    EXPECT_TRUE(run_steps(&open_file_dialog,
                          {[] { test::type("D:\\SOUNDS\\*.VOC\r"); },
                           [] {
                               EXPECT_EQ(open_pattern, "*.VOC");
                               // While the dialog is open this holds the directory as typed,
                               // separator included; on closing it becomes the full path without
                               // one, as checked below.
                               EXPECT_EQ(open_dir, "D:\\SOUNDS\\");
                               EXPECT_EQ(files(), std::vector<std::string>{"D1.VOC"});
                               EXPECT_EQ(directories(), (std::vector<std::string>{"..", "[-A-]", "[-C-]", "[-D-]"}));
                               EXPECT_EQ(name_field(), "*.VOC");
                               EXPECT_EQ(cwd(), "D:\\SOUNDS") << "the listed directory is current";
                               EXPECT_EQ(trimmed(41, 11, 16), "   D:\\SOUNDS");
                               test::type(esc);
                           }},
                          &result));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(cwd(), "C:\\") << "the drive and directory of the opening are current again";
    EXPECT_EQ(open_dir, "D:\\SOUNDS") << "the caller learns where the user ended";

    EXPECT_TRUE(run_steps(&open_file_dialog, {[] {
                              EXPECT_EQ(files(), std::vector<std::string>{"D1.VOC"}) << "reopened where it was left";
                              EXPECT_EQ(cwd(), "D:\\SOUNDS");
                              test::type(esc);
                          }}));
    EXPECT_EQ(cwd(), "C:\\");
}

TEST_F(OpenFileDialog, PlainNameIsAcceptedWithTheDefaultExtension)
{
    start_dialogs();
    std::int32_t result = 0;
    EXPECT_TRUE(run_steps(&open_file_dialog, {[] { test::type("take1\r"); }}, &result));
    EXPECT_EQ(result, 1);
    // The name is taken as typed plus the extension, not replaced by an entry on disk. No
    // take1.voc lies in C:\, so acceptance does not depend on the file being there.
    EXPECT_EQ(entry_text, "take1.voc");
    EXPECT_EQ(open_dir, "C:\\");
}

TEST_F(OpenFileDialog, ANameWithoutExtensionGetsVocWhateverPatternWasShown)
{
    // The extension is looked for after the last separator only: TAKES.OLD\take3 has its dot in
    // the folder part and gets .voc, while take4.wav keeps its own. Folder and drive prefixes come
    // back in entry_text unchanged.
    struct Case {
        const char* pattern; // typed first, to list something else
        const char* typed;
        const char* accepted;
    } cases[] = {
        {"*.cmf", "take2", "take2.voc"},
        {"D*.?", "take2", "take2.voc"},
        {"ABCDEFGHIJ*.VOC", "take2", "take2.voc"}, // the pattern is cut to "ABCDEFGHIJ*."
        {"*.cmf", "TAKES.OLD\\take3", "TAKES.OLD\\take3.voc"}, // a directory's dot is no extension
        {"*.cmf", "take4.wav", "take4.wav"},
        {"*.cmf", "c:take5", "c:take5.voc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        start_dialogs("C=c;D=d", "d/SOUNDS");
        std::int32_t result = 0;
        EXPECT_TRUE(run_steps(&open_file_dialog,
                              {[&] { test::type(std::string(c.pattern) + "\r"); },
                               [&] {
                                   EXPECT_EQ(open_dir, "") << "the directory shown stays current";
                                   test::type(retyped(c.typed));
                               }},
                              &result));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(entry_text, c.accepted);
        EXPECT_EQ(default_extension, ".voc");
    }
}

TEST_F(OpenFileDialog, TypedPathsTakeDriveLettersInEitherCaseAndAliasCharacters)
{
    file("d/SOUNDS/Long Take.voc");
    start_dialogs();
    std::int32_t result = 0;
    const std::string alias = pc::dos::short_alias("Long Take.voc");
    EXPECT_TRUE(run_steps(&open_file_dialog,
                          {[] { test::type("d:\\sounds\\*.cmf\r"); },
                           [&] {
                               // The typed case is kept while the dialog is open, yet the lookup
                               // ignores it: *.cmf finds D2.CMF. After closing, the directory
                               // reads D:\SOUNDS as on disk.
                               EXPECT_EQ(open_dir, "d:\\sounds\\");
                               EXPECT_EQ(files(), std::vector<std::string>{"D2.CMF"});
                               EXPECT_FALSE(on_screen("Unable to read")) << screen_text();
                               test::type(retyped(alias));
                           }},
                          &result));
    EXPECT_EQ(result, 1) << "\"~\" is typed like any character of a name";
    EXPECT_EQ(entry_text, alias);
    EXPECT_EQ(open_dir, "D:\\SOUNDS");
}

// The directory is split off before the cut, so only ABCDEFGHIJ*.VOC counts: 15 characters, of
// which the first 12 remain, ending in the dot.
TEST_F(OpenFileDialog, PatternLongerThanTwelveCharactersIsCut)
{
    start_dialogs();
    EXPECT_TRUE(run_steps(&open_file_dialog, {[] { test::type("C:\\SOUNDS\\ABCDEFGHIJ*.VOC\r"); },
                                              [] {
                                                  EXPECT_EQ(open_pattern, "ABCDEFGHIJ*.");
                                                  EXPECT_EQ(name_field(), "ABCDEFGHIJ*.");
                                                  test::type(esc);
                                              }}));
}

TEST_F(OpenFileDialog, EmptyNameIsRefusedAndTheDialogStaysOpen)
{
    start_dialogs();
    std::int32_t result = 0;
    // End and five deletes empty the field, as *.voc has five characters; Enter then submits
    // nothing.
    EXPECT_TRUE(run_steps(&open_file_dialog,
                          {[] { test::type("\x1b[F\x7f\x7f\x7f\x7f\x7f\r"); },
                           [] {
                               EXPECT_TRUE(on_screen("No filename specified.")) << screen_text();
                               EXPECT_TRUE(on_screen("Error!"));
                               test::type("\r");
                           },
                           [] {
                               EXPECT_FALSE(on_screen("No filename specified."));
                               EXPECT_TRUE(on_screen("Open File"));
                               test::type("x\r");
                           }},
                          &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(entry_text, "x.voc");
}

TEST_F(OpenFileDialog, DoubleClickOnADirectoryListsItAndCancelRestoresTheStart)
{
    start_dialogs();
    std::int32_t result = 0;
    // The double click is given as two clicks in separate steps, so the state between them can be
    // seen: the first fills the Name field, the second lists the directory.
    EXPECT_TRUE(run_steps(&open_file_dialog,
                          {[] { click_directory_entry("SOUNDS"); },
                           [] {
                               EXPECT_EQ(name_field(), "SOUNDS\\*.voc") << "the pick is shown first";
                               click_directory_entry("SOUNDS");
                           },
                           [] {
                               // Relative while the dialog is open, since that is what the Name
                               // field held; the current directory is already the full C:\SOUNDS.
                               EXPECT_EQ(open_dir, "SOUNDS\\");
                               EXPECT_EQ(files(), std::vector<std::string>{"TAKE1.VOC"});
                               EXPECT_EQ(directories(), (std::vector<std::string>{"..", "OLD", "[-A-]", "[-C-]", "[-D-]"}));
                               EXPECT_EQ(cwd(), "C:\\SOUNDS");
                               EXPECT_EQ(name_field(), "*.voc");
                               const Cell cancel = find_on_screen("Cancel");
                               test::click(cancel.col, cancel.row);
                           }},
                          &result));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(cwd(), "C:\\");
    EXPECT_EQ(open_dir, "C:\\SOUNDS");
}

TEST_F(OpenFileDialog, DriveEntryListsTheRootOfThatDrive)
{
    start_dialogs();
    // Sets D:'s own current directory while C: stays the current drive. A bare D: would then mean
    // D:\SOUNDS, so finding ROOT.VOC shows that picking a drive goes to its root.
    ASSERT_EQ(pc::dos::change_directory("D:\\SOUNDS"), 0);
    EXPECT_TRUE(run_steps(&open_file_dialog, {[] { click_directory_entry("[-D-]"); },
                                              [] {
                                                  EXPECT_EQ(name_field(), "D:*.voc");
                                                  click_directory_entry("[-D-]");
                                              },
                                              [] {
                                                  EXPECT_EQ(open_dir, "D:");
                                                  EXPECT_EQ(cwd(), "D:\\");
                                                  EXPECT_EQ(files(), std::vector<std::string>{"ROOT.VOC"});
                                                  test::type(esc);
                                              }}));
    EXPECT_EQ(cwd(), "C:\\");
}

TEST_F(OpenFileDialog, PickingAFileShowsItsName)
{
    start_dialogs("C=c;D=d", "c/SOUNDS");
    std::int32_t result = 0;
    EXPECT_TRUE(run_steps(&open_file_dialog,
                          {[] {
                               const Cell at = find_on_screen("TAKE1.VOC", 10);
                               ASSERT_GE(at.row, 10) << screen_text();
                               test::click(at.col, at.row);
                           },
                           [] {
                               EXPECT_EQ(name_field(), "TAKE1.VOC");
                               // The name now stands in the Name field on row 8 as well, so the
                               // list entry has to be found below it; the second click there
                               // accepts the file.
                               const Cell at = find_on_screen("TAKE1.VOC", 10);
                               test::click(at.col, at.row);
                           }},
                          &result));
    EXPECT_EQ(result, 1) << "a double click on a file accepts it";
    EXPECT_EQ(entry_text, "TAKE1.VOC");
    EXPECT_EQ(open_dir, "C:\\SOUNDS");
}

} // namespace
