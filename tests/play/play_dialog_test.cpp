// The play dialog on the headless screen over a real folder tree: listing, queueing by double
// click and by typed name, patterns, removing, playing the queue with the real card kit, and
// the keys. The dialog stands at columns 6 to 74 and rows 2 to 24.
#include <utility>
#include <gtest/gtest.h>

#include "app/play_dialog.h"
#include "controls/help_window.h"
#include "controls/message_box.h"
#include "play_support.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"

using namespace play_test;

namespace {

// Screen places of the dialog's controls.
constexpr int field_col = 16, field_row = 3;       // the Files field's text
constexpr int status_col = 33, status_row = 3;     // the status line, 39 cells
constexpr int files_col = 10, files_row = 6;       // first file name; columns 14 apart, 5 rows
constexpr int queue_col = 10, queue_row = 14;      // first queued name, 7 rows
constexpr int dirs_col = 58, dirs_row = 9;         // first directory entry, 5 rows
constexpr int label_col = 56, label_row = 6;       // the current directory, 16 cells
constexpr int play_col = 24, buttons_row = 23;
constexpr int voice_radio_row = 19, music_radio_row = 20, radio_col = 57;

// The press and release are returned as input bytes, not sent, so that several clicks and typed
// texts can be joined into one string and fed together.
std::string click(int col, int row)
{
    return test::sgr_press(col, row) + test::sgr_release(col, row);
}

// Two clicks on the same cell back to back. Tests that need to see the state between the two
// clicks feed click() twice from separate steps instead.
std::string double_click(int col, int row)
{
    return click(col, row) + click(col, row);
}

// Clicks into the Files field, clears it and types text, then Enter.
std::string retype(const std::string& text)
{
    // The click gives the field the focus and End puts the cursor behind its last character, so
    // the backspaces that follow delete from the end. Fifteen of them match the 15 cells that
    // field_text() reads; text left over from before would become part of the new name.
    std::string keys = click(field_col + 4, field_row) + "\x1b[F";
    for (int i = 0; i < 15; ++i)
        keys += "\x7f";
    return keys + text + "\r";
}

std::string field_text()
{
    std::string t = test::text_at(field_col, field_row, 15);
    // In a blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
    // empty string without a special case.
    return t.substr(0, t.find_last_not_of(' ') + 1);
}

std::string trimmed_text(std::string t)
{
    // A blank text needs its own answer here, because substr would throw when started at npos.
    const auto first = t.find_first_not_of(' ');
    return first == std::string::npos ? "" : t.substr(first, t.find_last_not_of(' ') - first + 1);
}

std::string dir_label() { return trimmed_text(test::text_at(label_col, label_row, 16)); }
std::string status_line() { return trimmed_text(test::text_at(status_col, status_row, 39)); }
std::string queue_entry(int k) { return trimmed_text(test::text_at(queue_col, queue_row + k, 41)); }
// Names run down a column before the next one starts. Entry 7 is in column 7 / 5 = 1 and row 7 % 5
// = 2, which is screen column 24, row 8.
std::string file_entry(int k) { return trimmed_text(test::text_at(files_col + 14 * (k / 5), files_row + k % 5, 13)); }
std::string dir_entry(int k) { return trimmed_text(test::text_at(dirs_col, dirs_row + k, 12)); }

// Each test gets the same small folder tree on drives C and D and then runs the real dialog in
// steps: a step feeds keys or clicks, and a later step reads the screen or the program's globals
// to see what they did.
class PlayDialog : public Workbench {
protected:
    void SetUp() override
    {
        write_bytes(host("c/SOUNDS/TAKE1.VOC"), square_voc(2400));
        write_bytes(host("c/SOUNDS/TAKE2.VOC"), square_voc(2400));
        write_bytes(host("c/SOUNDS/TAKE3.VOC"), square_voc(2400));
        write_bytes(host("c/SOUNDS/SONG.CMF"), chord_cmf(24));
        file("c/SOUNDS/OTHER.WAV", "RIFF");
        file("c/SOUNDS/NOTES.TXT");
        write_bytes(host("c/SOUNDS/OLD/OLD.VOC"), square_voc(100));
        write_bytes(host("c/SOUNDS/OLD/OLDSONG.CMF"), chord_cmf());
        write_bytes(host("c/SOUNDS/OLD/OLD/DEEP.CMF"), chord_cmf()); // a same-named sub-directory
        write_bytes(host("c/ROOT.VOC"), square_voc(100));
        write_bytes(host("d/DISK.VOC"), square_voc(100));
        start_workbench("C=c;D=d");
        play_dialog.controls[1] = &play_dialog;
        // The queue and the listed directory are globals that outlive a run of the dialog, so what
        // an earlier test left there would show up in this one.
        play_queue.clear();
        list_dir.clear();
    }

    // Runs the dialog until the steps are through. The last step need not close it: several tests
    // end on a step that just looks. What steps capture by reference must live until this returns.
    bool run_play(std::vector<std::function<void()>> steps)
    {
        return run_with_steps([] { run_dialog(&play_dialog); }, std::move(steps));
    }

    // Runs the dialog with one step that feeds keys, then looks at the screen.
    std::string screen_after(const std::string& keys)
    {
        std::string seen;
        // Feeding and looking are separate steps because the dialog has to take the keys before
        // the screen can show their effect.
        run_play({[&] { feed(keys); }, [&] { seen = screen(); }});
        return seen;
    }
};

TEST_F(PlayDialog, OpensOnTheCurrentDirectoryWithVoiceFilesListed)
{
    std::string files_row_text, radios, buttons;
    std::vector<std::string> files, dirs;
    int focus = 0;
    // Everything is read while the dialog is still up, before the Esc at the end of this same
    // step; the plain comparisons follow after it has closed.
    run_play({[&] {
        files_row_text = test::text_at(9, 3, 12);
        for (int k = 0; k < 3; ++k)
            files.push_back(file_entry(k));
        for (int k = 0; k < 5; ++k)
            dirs.push_back(dir_entry(k));
        radios = test::text_at(56, voice_radio_row, 15) + "|" + test::text_at(56, music_radio_row, 15);
        buttons = test::text_at(22, buttons_row, 51);
        focus = focus_index;
        EXPECT_EQ(dir_label(), "C:\\SOUNDS");
        EXPECT_EQ(trimmed_text(test::text_at(56, 5, 16)), "Directory is");
        // The literal is split before "File" because a hex escape takes in as many hex digits as
        // follow: \xC4 directly before the F would be read as \xC4F.
        EXPECT_EQ(test::text_at(55, 18, 18), "\xDA\xC4\xC4\xC4" "File type\xC4\xC4\xC4\xC4\xBF");
        EXPECT_EQ(status_line(), "") << "the status line is hidden";
        EXPECT_EQ(test::char_at(6, 2), 0xDA) << "the dialog's frame";
        feed("\x1b");
    }});
    EXPECT_EQ(files_row_text, "Files \xB3*.voc");
    EXPECT_EQ(files, (std::vector<std::string>{"TAKE1.VOC", "TAKE2.VOC", "TAKE3.VOC"}));
    EXPECT_EQ(dirs, (std::vector<std::string>{"..", "OLD", "[-A-]", "[-C-]", "[-D-]"}));
    EXPECT_EQ(radios, " (\xFE) Voice File| ( ) CMF file  ");
    EXPECT_EQ(buttons, " Play " + std::string(5, ' ') + " OK " + std::string(6, ' ') + " Cancel " + std::string(14, ' ') +
                           "  Help  ");
    EXPECT_EQ(focus, 2) << "Cancel, the first control, has the focus";
}

TEST_F(PlayDialog, DoubleClickOnAFileQueuesItUnderItsFullPath)
{
    std::string field, queued;
    // The two clicks come from separate steps and still count as a double click. The first one
    // copies the name to the field, which is read in between, and the second one queues it.
    run_play({[&] { feed(click(files_col + 1, files_row + 1)); },
              [&] {
                  field = field_text();
                  feed(click(files_col + 1, files_row + 1));
              },
              [&] { queued = queue_entry(0); }});
    EXPECT_EQ(field, "TAKE2.VOC") << "the selection went to the field";
    EXPECT_EQ(queued, "C:\\SOUNDS\\TAKE2.VOC");
    EXPECT_EQ(play_queue, (std::vector<std::string>{"C:\\SOUNDS\\TAKE2.VOC"}));
}

TEST_F(PlayDialog, FileInTheRootIsQueuedWithOneSeparator)
{
    std::string label;
    // The typed pattern moves the listing up to the root, whose name already ends in a backslash.
    // Joining it to the file name with another one would give C:\\ROOT.VOC with a doubled
    // separator.
    run_play({[&] { feed(retype("..\\*.VOC")); },
              [&] {
                  label = dir_label();
                  feed(double_click(files_col, files_row));
              }});
    EXPECT_EQ(label, "C:\\");
    EXPECT_EQ(play_queue, (std::vector<std::string>{"C:\\ROOT.VOC"}));
}

// One typed name and its outcome. Empty strings stand for no queue entry and no box, so a row
// expects either a queued path or an error text.
struct TypedCase {
    const char* typed;
    const char* queued; // "" when nothing is queued
    const char* box;    // the box's text, "" for none
};

TEST_F(PlayDialog, TypedNamesAreQueuedOrRefused)
{
    const TypedCase cases[] = {
        {"take2.voc", "C:\\SOUNDS\\take2.voc", ""}, // as typed: DOS names are case-blind
        {"OLD\\OLD.VOC", "C:\\SOUNDS\\OLD\\OLD.VOC", ""},
        {"\\ROOT.VOC", "C:\\ROOT.VOC", ""},
        {"C:\\ROOT.VOC", "C:\\ROOT.VOC", ""},
        {"C:TAKE1.VOC", "C:\\SOUNDS\\TAKE1.VOC", ""},
        {"D:DISK.VOC", "D:\\DISK.VOC", ""},
        {"nothere.voc", "", "File not found"},
        {"OLD", "", "File not found"},
        {"", "", "No filename specified."},
    };
    for (const TypedCase& c : cases) {
        play_queue.clear();
        synchronise_input(); // the click into the field is no double click with the last case's
        std::string box;
        run_play({[&] { feed(retype(c.typed)); }, [&] { box = screen(); }});
        // A row without a queued name expects an empty list, which is different from a list
        // holding one empty string.
        EXPECT_EQ(play_queue, c.queued[0] ? std::vector<std::string>{c.queued} : std::vector<std::string>{}) << c.typed;
        if (c.box[0]) {
            EXPECT_NE(box.find(c.box), std::string::npos) << c.typed;
            EXPECT_NE(box.find(" Error! "), std::string::npos) << c.typed;
        } else {
            EXPECT_EQ(box.find("Error!"), std::string::npos) << c.typed;
        }
    }
}

TEST_F(PlayDialog, PatternsChangeTheListingAndTheFileTypeStaysInTheListedDirectory)
{
    struct Seen {
        std::string label, first_file, field, radios;
    };
    std::vector<Seen> seen;
    auto look = [&](const std::string& next_keys) {
        // next_keys is copied because the returned step runs after this call has ended, when the
        // parameter is gone. The other captures refer to locals of the test, which outlive the
        // run.
        return [&, next_keys] {
            seen.push_back({dir_label(), file_entry(0), field_text(),
                            test::text_at(56, voice_radio_row, 4) + test::text_at(56, music_radio_row, 4)});
            feed(next_keys);
        };
    };
    // Each look records what the step before it brought about and then feeds its own keys. So
    // seen[0] shows the result of *.TXT, seen[1] that of OLD\*.VOC, and the final Esc leaves no
    // entry of its own.
    run_play({[&] { feed(retype("*.TXT")); }, look(retype("OLD\\*.VOC")),
              look(click(radio_col, music_radio_row)), look(retype("..\\*.VOC")),
              look(click(radio_col, music_radio_row)), look("\x1b")});
    ASSERT_EQ(seen.size(), 5u);
    const std::string voice_checked = " (\xFE) ( )", music_checked = " ( ) (\xFE)";
    EXPECT_EQ(seen[0].label, "C:\\SOUNDS");
    EXPECT_EQ(seen[0].first_file, "NOTES.TXT");
    EXPECT_EQ(seen[0].field, "*.TXT");
    EXPECT_EQ(seen[0].radios, voice_checked) << "a typed pattern leaves the radio buttons alone";
    EXPECT_EQ(seen[1].label, "C:\\SOUNDS\\OLD");
    EXPECT_EQ(seen[1].first_file, "OLD.VOC");
    // The directory listed here has a sub-directory of the same name. Applying the relative OLD
    // again when the file type changes would end in OLD\OLD and show DEEP.CMF instead.
    EXPECT_EQ(seen[2].label, "C:\\SOUNDS\\OLD") << "not its sub-directory OLD";
    EXPECT_EQ(seen[2].first_file, "OLDSONG.CMF");
    EXPECT_EQ(seen[2].field, "*.cmf");
    EXPECT_EQ(seen[2].radios, music_checked);
    EXPECT_EQ(seen[3].label, "C:\\SOUNDS");
    EXPECT_EQ(seen[3].first_file, "TAKE1.VOC");
    EXPECT_EQ(seen[4].label, "C:\\SOUNDS") << "\"..\\\" is not applied a second time";
    EXPECT_EQ(seen[4].first_file, "SONG.CMF");
}

TEST_F(PlayDialog, DirectoryAndDriveEntriesGoToTheFieldAndAreEnteredByDoubleClick)
{
    std::vector<std::string> fields, labels;
    auto look = [&](const std::string& next_keys) {
        return [&, next_keys] {
            fields.push_back(field_text());
            labels.push_back(dir_label());
            feed(next_keys);
        };
    };
    // The first click on an entry puts its path and the pattern in the field, the second one
    // enters it and leaves the bare pattern. Row 4 is [-D-] in both listings, since OLD also holds
    // a sub-directory: .., OLD, [-A-], [-C-], [-D-].
    run_play({[&] { feed(click(dirs_col, dirs_row + 1)); }, look(click(dirs_col, dirs_row + 1)),
              look(click(dirs_col, dirs_row + 4)), look(click(dirs_col, dirs_row + 4)), look("\x1b")});
    EXPECT_EQ(fields, (std::vector<std::string>{"OLD\\*.voc", "*.voc", "D:\\*.voc", "*.voc"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"C:\\SOUNDS", "C:\\SOUNDS\\OLD", "C:\\SOUNDS\\OLD", "D:\\"}));
}

TEST_F(PlayDialog, AfterAnUnreadableDriveIsCancelledTheFileTypeListsTheDirectoryShown)
{
    std::vector<std::string> boxes;
    std::string label, first;
    run_play({[] { feed(double_click(dirs_col, dirs_row + 2)); }, // [-A-]: no diskette
              [&] {
                  boxes.push_back(screen().find("Unable to read from drive A:") != std::string::npos ? "A:" : "none");
                  feed("c");
              },
              [] { feed(click(radio_col, music_radio_row)); },
              [&] {
                  boxes.push_back(screen().find("Unable to read") != std::string::npos ? "again" : "none");
                  label = dir_label();
                  first = file_entry(0);
              }});
    EXPECT_EQ(boxes, (std::vector<std::string>{"A:", "none"})) << "the cancelled drive is not asked for again";
    EXPECT_EQ(label, "C:\\SOUNDS");
    EXPECT_EQ(first, "SONG.CMF");
}

// The dialog shows the queue sorted and without repeats, while play_queue keeps the order of
// adding and its duplicates. Both are recorded at each step, so that a removal can be followed in
// the two of them.
TEST_F(PlayDialog, QueueIsListedSortedPlaysInOrderAndLosesOneCopyPerChoice)
{
    const std::string take1 = "C:\\SOUNDS\\TAKE1.VOC", take2 = "C:\\SOUNDS\\TAKE2.VOC", take3 = "C:\\SOUNDS\\TAKE3.VOC";
    std::vector<std::vector<std::string>> listed;
    std::vector<std::vector<std::string>> queued;
    auto look = [&](const std::string& next_keys) {
        return [&, next_keys] {
            std::vector<std::string> l;
            // Stops at the first blank row, so the recorded list has as many entries as names are
            // shown, up to the 7 rows of the list.
            for (int k = 0; k < 7 && !queue_entry(k).empty(); ++k)
                l.push_back(queue_entry(k));
            listed.push_back(l);
            queued.push_back(play_queue);
            feed(next_keys);
        };
    };
    run_play({[&] {
                  // B, A, C and B again, by double clicks in the file list.
                  feed(double_click(files_col, files_row + 1) + double_click(files_col, files_row) +
                             double_click(files_col, files_row + 2) + double_click(files_col, files_row + 1));
              },
              // The second listed name, highlighted with the mouse and chosen with Enter, twice;
              // then the first listed name, chosen with a double click.
              look(click(queue_col, queue_row + 1) + "\r"), look("\r"), look(double_click(queue_col, queue_row)),
              look("\x1b")});
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0], (std::vector<std::string>{take1, take2, take3})) << "sorted, each name once";
    EXPECT_EQ(queued[0], (std::vector<std::string>{take2, take1, take3, take2})) << "in the order of adding";
    EXPECT_EQ(listed[1], listed[0]) << "a second copy of TAKE2 is still queued, so it is still listed";
    // Choosing TAKE2 drops its first copy: 2, 1, 3, 2 becomes 1, 3, 2. The highlight stays on the
    // second row, so the bare Enter that follows removes the other copy, and only then does the
    // name leave the list.
    EXPECT_EQ(queued[1], (std::vector<std::string>{take1, take3, take2}));
    EXPECT_EQ(listed[2], (std::vector<std::string>{take1, take3}));
    EXPECT_EQ(queued[2], (std::vector<std::string>{take1, take3}));
    EXPECT_EQ(listed[3], (std::vector<std::string>{take3}));
    EXPECT_EQ(queued[3], (std::vector<std::string>{take3}));
}

TEST_F(PlayDialog, PlayGoesThroughTheQueueByTypeAndEmptiesIt)
{
    std::vector<std::string> status_seen;
    // Waits come many times while one file plays, so a status line is noted just when it differs
    // from the last one noted.
    pc::console::on_timed_wait([&] {
        if (status_seen.empty() || status_seen.back() != status_line())
            status_seen.push_back(status_line());
    });
    std::vector<std::string> boxes;
    auto box_then_enter = [&] {
        const std::string s = screen();
        const auto title = s.find("File type not supported");
        // The box spans columns 24 to 56; its line is on row 11.
        boxes.push_back(title == std::string::npos ? "no box" : trimmed_text(test::text_at(25, 11, 31)));
        feed("\r");
    };
    std::vector<std::string> queue_after;
    std::string status_after;
    run_play({[&] {
                  // A file of an unsupported type is second of four, so the test also shows that
                  // the queue goes on after its box has been answered.
                  feed(double_click(files_col, files_row) + retype("OTHER.WAV") + retype("SONG.CMF") +
                             retype("take2.voc"));
              },
              [&] {
                  EXPECT_EQ(play_queue.size(), 4u);
                  feed(click(play_col, buttons_row));
              },
              box_then_enter,
              [&] {
                  for (int k = 0; k < 7; ++k)
                      queue_after.push_back(queue_entry(k));
                  status_after = status_line();
              }});
    // The callback refers to locals of this test and has to be taken out before they go.
    pc::console::on_timed_wait(nullptr);
    // OTHER.WAV is missing from this list because it was answered with a box; the two names queued
    // behind it still follow.
    EXPECT_EQ(status_seen, (std::vector<std::string>{"Outputting C:\\SOUNDS\\TAKE1.VOC", "Outputting C:\\SOUNDS\\SONG.CMF",
                                                     "Outputting C:\\SOUNDS\\take2.voc"}))
        << "the voice box and the music key loop wait while their file's name shows; an extension in "
           "lower case is a voice file's all the same";
    EXPECT_EQ(boxes, (std::vector<std::string>{"C:\\SOUNDS\\OTHER.WAV"}));
    EXPECT_EQ(queue_after, std::vector<std::string>(7, ""));
    EXPECT_EQ(status_after, "");
    EXPECT_TRUE(play_queue.empty());
    const Samples out = trimmed(played());
    EXPECT_GT(out.size() / 2, 44100u * 4 / 10) << "the voice and the music sounded";
}

TEST_F(PlayDialog, PlayWithAnEmptyQueueSaysSo)
{
    const std::string seen = screen_after(click(play_col, buttons_row));
    EXPECT_NE(seen.find("No filename selected"), std::string::npos);
}

TEST_F(PlayDialog, WithoutACardEachVoiceReportsItAndTheRestStillPlay)
{
    ::setenv("BLASTER", "A240 I7", 1);
    std::vector<std::string> seen;
    // Both queued files end in a box, and Enter has to close the first before the second can
    // appear. Two entries in seen therefore mean that the run went on after the missing card was
    // reported.
    auto look_then_enter = [&] {
        seen.push_back(screen());
        feed("\r");
    };
    run_play({[&] { feed(double_click(files_col, files_row) + retype("OTHER.WAV")); },
              [&] { feed(click(play_col, buttons_row)); }, look_then_enter, look_then_enter});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("Playing Voice File Error"), std::string::npos);
    EXPECT_NE(seen[0].find("Sound Blaster card not found"), std::string::npos);
    EXPECT_NE(seen[1].find("File type not supported"), std::string::npos);
    EXPECT_TRUE(play_queue.empty());
}

TEST_F(PlayDialog, BrokenMusicFileIsNamedAndAMissingOneIsPassedOver)
{
    Bytes broken = chord_cmf();
    broken[8] = 0xF0; // the music block would start past the end of the file
    write_bytes(host("c/SOUNDS/BROKEN.CMF"), broken);
    write_bytes(host("c/SOUNDS/GONE.CMF"), chord_cmf());
    std::vector<std::string> seen;
    run_play({[&] { feed(retype("GONE.CMF") + retype("BROKEN.CMF")); },
              [&] {
                  // The file must exist while its name is typed, or the dialog would refuse to
                  // queue it. It is removed just before Play, so that it is the playing that meets
                  // the gap.
                  fs::remove(host("c/SOUNDS/GONE.CMF"));
                  feed(click(play_col, buttons_row));
              },
              [&] {
                  seen.push_back(screen());
                  feed("\r");
              },
              [&] { seen.push_back(screen()); }});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].find("CMF File Error"), std::string::npos);
    EXPECT_NE(seen[0].find("C:\\SOUNDS\\BROKEN.CMF"), std::string::npos);
    // GONE.CMF stood first in the queue, so the BROKEN.CMF box seen before this also shows that
    // the missing file did not end the run.
    EXPECT_EQ(seen[1].find("Error"), std::string::npos) << "no box for the file that is gone";
    EXPECT_TRUE(play_queue.empty());
}

TEST_F(PlayDialog, LetterKeysMoveTheFocusAndOtherKeysAreRefused)
{
    std::vector<int> focus;
    std::string refused, after_s;
    // The focus is noted before the new keys are fed, so each entry tells the effect of the keys
    // from the step before.
    auto note_focus_then = [&](const std::string& keys) {
        return [&, keys] {
            focus.push_back(focus_index);
            feed(keys);
        };
    };
    run_play({[] { feed("p"); }, note_focus_then("O"), note_focus_then("f"), note_focus_then("c"),
              note_focus_then("V"), note_focus_then("s"),
              [&] {
                  after_s = screen();
                  feed("x");
              },
              [&] {
                  refused = screen();
                  feed("\r");
              },
              note_focus_then("\x1b")});
    // P: Play; O: OK; F: Voice File; C: Cancel; V: the status line, which passes the focus on
    // to the next entry (Voice File).
    EXPECT_EQ(focus, (std::vector<int>{4, 3, 10, 2, 10, 10}));
    EXPECT_EQ(after_s.find("Error"), std::string::npos) << "S shows nothing";
    EXPECT_NE(refused.find("That key you pressed doesn't do anything!"), std::string::npos);
    EXPECT_NE(refused.find(" Error! "), std::string::npos);
}

TEST_F(PlayDialog, HelpButtonAndF1ShowThePlayHelp)
{
    program_dir = "C:\\";
    file("c/SONATP.HLP", "How to play files");
    // Escape O P is what a terminal sends for F1; the other entry is a click on the Help button.
    for (const std::string& ask : {std::string("\x1bOP"), click(68, buttons_row)}) {
        std::string seen;
        // Cleared for each way of asking, so that the second round cannot pass on the path the
        // first one left.
        help_path.clear();
        run_play({[&] { feed(ask); }, [&] { seen = screen(); }});
        EXPECT_EQ(help_path, "C:\\sonatp.hlp");
        EXPECT_NE(seen.find("How to play files"), std::string::npos);
        synchronise_input();
    }
}

TEST_F(PlayDialog, ClosingGivesBackTheStartDirectoryAndReopeningListsTheLastOne)
{
    // Lists D: and lets the dialog close from there, so the working directory and the listed
    // directory differ when it ends.
    run_play({[] { feed(retype("D:\\*.VOC")); }});
    std::string cwd;
    pc::dos::get_cwd(cwd);
    EXPECT_EQ(cwd, "C:\\SOUNDS") << "drive and directory of the moment it opened";
    EXPECT_EQ(list_dir, "D:\\");
    std::string label, first;
    run_play({[&] {
        label = dir_label();
        first = file_entry(0);
        feed("\x1b");
    }});
    EXPECT_EQ(label, "D:\\");
    EXPECT_EQ(first, "DISK.VOC");
    pc::dos::get_cwd(cwd);
    EXPECT_EQ(cwd, "C:\\SOUNDS");
}

TEST_F(PlayDialog, KeptNamesShowAgainAndAFullQueueRefusesMore)
{
    // Fills the queue to its limit with names that have no file behind them. They are listed all
    // the same, so opening the dialog does not drop names whose files are absent.
    for (std::size_t i = 0; i < play_queue_size; ++i)
        play_queue.push_back("C:\\SOUNDS\\Q" + std::to_string(100 + i) + ".VOC");
    std::string first_listed, box;
    run_play({[&] {
                  first_listed = queue_entry(0);
                  // TAKE1.VOC exists and would be queued at any other time, so the full queue is
                  // the reason for the box.
                  feed(double_click(files_col, files_row));
              },
              [&] { box = screen(); }});
    EXPECT_EQ(first_listed, "C:\\SOUNDS\\Q100.VOC");
    EXPECT_NE(box.find("Play queue is full"), std::string::npos);
    EXPECT_EQ(play_queue.size(), play_queue_size);
}

TEST_F(PlayDialog, OverlongPatternIsRefusedAndTheListingKept)
{
    std::string box;
    // The pattern has 15 characters, as many as the field shows, where a DOS name of eight and
    // three has at most 12.
    run_play({[] { feed(retype("ABCDEFGHIJ*.VOC")); },
              [&] {
                  box = screen();
                  feed("\r");
              },
              [&] {
                  // Checked after the box is closed: neither the names on display nor the pattern
                  // in force may have changed to the refused text.
                  EXPECT_EQ(file_entry(0), "TAKE1.VOC");
                  EXPECT_EQ(file_pattern, "*.voc");
              }});
    EXPECT_NE(box.find("File pattern too long"), std::string::npos);
}

TEST(FileType, ByTheExtensionWithoutRegardToCase)
{
    // A path and the type expected for it. The rows cover both cases of letters, a dot that
    // belongs to a directory, and an extension that merely contains the three letters.
    struct Case {
        const char* name;
        std::int16_t type;
    } cases[] = {
        {"C:\\SOUNDS\\TAKE1.VOC", FILE_TYPE_VOICE}, {"C:\\SOUNDS\\take1.voc", FILE_TYPE_VOICE},
        {"C:\\SOUNDS\\Take1.Voc", FILE_TYPE_VOICE}, {"C:\\SOUNDS\\SONG.CMF", FILE_TYPE_MUSIC},
        {"c:\\sounds\\song.cmf", FILE_TYPE_MUSIC},   {"C:\\SOUNDS\\OTHER.WAV", FILE_TYPE_OTHER},
        {"C:\\CMF.DIR\\TAKE1", FILE_TYPE_OTHER}, // the directory's dot is no extension
        {"A.XVOC", FILE_TYPE_VOICE},               // the extension holds VOC
    };
    for (const Case& c : cases)
        EXPECT_EQ(file_type_of(c.name), c.type) << c.name;
}

} // namespace
