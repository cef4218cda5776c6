// The directory and drive lister on a real folder tree mapped as DOS drives, with its lists,
// label and "System Error" box on the headless screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/buttons.h"
#include "controls/file_lister.h"
#include "controls/list_box.h"
#include "dos/dos_fixture.h"
#include "pc/console/console.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/application.h"
#include "ui/dialog.h"

namespace {

// Checks what fill_file_list leaves behind: the items of a list, the label, current_dir_text,
// current_drive and the caller's path buffer. The fixture builds the controls and a folder tree
// for drive C, then each test maps its drives with start_lister and fills a list by path, with
// flags 0 for files or directories_and_drives for the directory list. The current drive and
// directory carry over from one fill to the next within a test, so the order of calls matters.
// Error boxes are answered from a console hook while the fill is still running.
constexpr std::int16_t file_list_id = 7;
constexpr std::int16_t dir_list_id = 9;
constexpr std::int16_t label_id = 11;
constexpr std::uint16_t directories_and_drives = 0xC010;

// The play dialog's file list, directory list and directory label at the same places.
class FileLister : public DosTree {
protected:
    ListBox files;
    ScrollBar files_bar;
    ListBox dirs;
    ScrollBar dirs_bar;
    Label label;

    FileLister()
    {
        files.handler = list_box_handler;
        files.rect = Rect{2, 3, 46, 8, 0x30, 0x0E};
        files.id = file_list_id;
        files.columns = 3;
        files_bar.handler = scroll_bar_handler;
        files_bar.rect = Rect{2, 9, 46, 9, 0x30, 0x0E};
        files_bar.id = 8;
        dirs.handler = list_box_handler;
        dirs.rect = Rect{50, 6, 64, 12, 0x30, 0x0E};
        dirs.id = dir_list_id;
        dirs_bar.handler = scroll_bar_handler;
        dirs_bar.rect = Rect{65, 6, 65, 12, 0x30, 0x0E};
        dirs_bar.id = 10;
        label.handler = label_handler;
        label.rect = Rect{50, 4, 65, 4, 0x30, 0x30};
        label.id = label_id;
        // A text that no test expects, so a label left unset by the fill cannot pass for a right
        // one.
        label.text = "???";
        test::set_main_controls({&files, &files_bar, &dirs, &dirs_bar, &label});

        // The names cover the listing rules: take2.voc must come out in capitals, the long name as
        // LONG~Y11.VOC, NOTES.TXT must not match *.VOC, and the names with a leading dot must stay
        // out.
        file("c/README.TXT");
        file("c/SOUNDS/TAKE1.VOC");
        file("c/SOUNDS/take2.voc");
        file("c/SOUNDS/NOTES.TXT");
        file("c/SOUNDS/.hidden.voc");
        file("c/SOUNDS/Long recording.voc");
        dir("c/SOUNDS/OLD/ARCHIVE/Y2024");
        dir("c/SOUNDS/.cache");
        dir("c/SOUNDS/EMPTY");
    }

    void start_lister(const std::string& map)
    {
        start(map, "c");
        test::start_headless();
        // Drive 0 is A:, so a later value of 2 or 3 shows that the fill itself set the variable.
        current_drive = 0;
    }

    // Fills a list the way the dialogs do; answers the path buffer afterwards.
    static std::string fill(const std::string& path, std::int16_t list_id, std::uint16_t flags)
    {
        // The fill rewrites the buffer it is given, so it works on a copy and the test compares
        // that copy with the path it passed.
        std::string buffer = path;
        EXPECT_TRUE(test::run([&] { fill_file_list(1, buffer, list_id, label_id, flags); }));
        return buffer;
    }

    std::string shown_label() const
    {
        // Building a std::string from a null pointer is undefined, so a label without text reads
        // as empty.
        return label.text != nullptr ? label.text : "";
    }

    // Answers each "System Error" box that comes up with the next of answers, after noting
    // what it said in boxes_seen; before_last runs before the last answer is given.
    void answer_boxes(std::vector<std::string> answers, std::function<void()> before_last = {})
    {
        // The hook outlives this call, so answers and before_last are captured by value. It also
        // keeps this, which is why the destructor must take it down.
        pc::console::on_starved([this, answers, before_last] {
            std::string screen;
            for (int row = 0; row < 25; ++row)
                screen += test::row_text(row);
            const auto at = screen.find("Unable to read from drive ");
            const bool box = at != std::string::npos && screen.find("System Error") != std::string::npos;
            // The fixed text is 26 characters long; 28 adds the drive letter and its colon. A stop
            // without the box is noted too, so an unexpected wait for input shows up in
            // boxes_seen.
            boxes_seen.push_back(box ? screen.substr(at, 28) : "no box");
            if (boxes_seen.size() > answers.size())
                return; // nothing more to say: the run ends
            if (boxes_seen.size() == answers.size() && before_last)
                before_last();
            // The box was noted before this, so the first one, with a size of 1, takes answers[0].
            test::type(answers[boxes_seen.size() - 1]);
        });
    }
    std::vector<std::string> boxes_seen;

    // Without this the console could call the hook after the fixture it points to is gone.
    ~FileLister() override { pc::console::on_starved(nullptr); }
};

TEST_F(FileLister, FilesOfADirectoryAndItsSubDirectoriesAndDrives)
{
    start_lister("C=c;D=d");
    EXPECT_EQ(fill("C:\\SOUNDS\\*.VOC", file_list_id, 0), "*.VOC") << "the path keeps the pattern alone";
    EXPECT_EQ(files.items, (std::vector<std::string>{"LONG~Y11.VOC", "TAKE1.VOC", "TAKE2.VOC"}))
        << "hidden files are not listed";
    EXPECT_EQ(current_dir_text, "C:\\SOUNDS");
    EXPECT_EQ(shown_label(), "C:\\SOUNDS");
    // The label is 16 cells wide and the text takes 9, so of the 7 spare cells 3 go to the left
    // and 4 to the right.
    EXPECT_EQ(test::text_at(50, 4, 16), "   C:\\SOUNDS    ") << "the label shows it";
    EXPECT_EQ(current_drive, 2);
    EXPECT_EQ(test::text_at(4, 4, 12), "LONG~Y11.VOC") << "the list is drawn";

    // A pattern without a path lists the directory that the fill above made current, which is why
    // ".." appears. The drives come last because '[' sorts after the capital letters.
    EXPECT_EQ(fill("*.*", dir_list_id, directories_and_drives), "*.*");
    EXPECT_EQ(dirs.items, (std::vector<std::string>{"..", "EMPTY", "OLD", "[-A-]", "[-C-]", "[-D-]"}))
        << "no \".\", no hidden directory, no B: beside one diskette drive";
    EXPECT_EQ(test::text_at(52, 7, 5), "..   ");
}

TEST_F(FileLister, RootHasNoParentEntry)
{
    start_lister("C=c");
    fill("C:\\*.*", dir_list_id, directories_and_drives);
    EXPECT_EQ(dirs.items, (std::vector<std::string>{"SOUNDS", "[-A-]", "[-C-]"}));
    EXPECT_EQ(shown_label(), "C:\\");
}

TEST_F(FileLister, TwoDiskettesListBothDrives)
{
    start_lister("B=b;C=c");
    fill("*.*", dir_list_id, directories_and_drives);
    // A: is listed though only B: and C: are mapped; mapping B: is what adds [-B-].
    EXPECT_EQ(dirs.items, (std::vector<std::string>{"SOUNDS", "[-A-]", "[-B-]", "[-C-]"}));
}

TEST_F(FileLister, EmptyDirectoryGivesAnEmptyList)
{
    start_lister("C=c");
    // Three items are put in first, so the empty result below proves that a fill clears the old
    // ones.
    fill("C:\\SOUNDS\\*.VOC", file_list_id, 0);
    ASSERT_EQ(item_count(files), 3);
    fill("C:\\SOUNDS\\EMPTY\\*.VOC", file_list_id, 0);
    EXPECT_EQ(item_count(files), 0);
    EXPECT_EQ(test::text_at(3, 4, 40), std::string(40, ' ')) << "drawn empty";
    EXPECT_EQ(shown_label(), "C:\\SOUNDS\\EMPTY");
    EXPECT_EQ(current_dir_text, "C:\\SOUNDS\\EMPTY");
}

TEST_F(FileLister, LongDirectoryIsShortenedInTheLabelOnly)
{
    start_lister("C=c");
    fill("C:\\SOUNDS\\OLD\\ARCHIVE\\Y2024\\*.*", dir_list_id, directories_and_drives);
    EXPECT_EQ(current_dir_text, "C:\\SOUNDS\\OLD\\ARCHIVE\\Y2024");
    // The full path takes 27 cells and the label has 16. Keeping ARCHIVE as well would need 20, so
    // only the last directory stays, in 12.
    EXPECT_EQ(shown_label(), "C:\\...\\Y2024");
    EXPECT_EQ(dirs.items.front(), "..");
}

TEST_F(FileLister, UnreadableDriveCancelListsTheCurrentDirectory)
{
    start_lister("C=c;D=d");
    fill("C:\\SOUNDS\\*.VOC", file_list_id, 0);
    // The folder goes only after the drives are mapped, so D: is still a known drive but reading
    // it fails.
    fs::remove_all(host("d")); // D: can no longer be read
    answer_boxes({"c"});
    fill("D:\\*.TXT", file_list_id, 0);
    EXPECT_EQ(boxes_seen, (std::vector<std::string>{"Unable to read from drive D:"}));
    EXPECT_EQ(files.items, (std::vector<std::string>{"NOTES.TXT"})) << "the pattern, in the directory still current";
    EXPECT_EQ(current_drive, 2);
    EXPECT_EQ(pc::dos::get_current_drive(), 2);
    EXPECT_EQ(shown_label(), "C:\\SOUNDS");
}

TEST_F(FileLister, UnreadableDriveRetryReadsItOnceItCanBeRead)
{
    start_lister("C=c;D=d");
    fs::remove_all(host("d"));
    // The folder comes back just before the second "r", so the first retry fails and brings the
    // box up again, which makes two boxes in all.
    answer_boxes({"r", "r"}, [this] { file("d/DISK.TXT"); });
    fill("D:\\*.TXT", file_list_id, 0);
    EXPECT_EQ(boxes_seen, (std::vector<std::string>(2, "Unable to read from drive D:")));
    EXPECT_EQ(files.items, (std::vector<std::string>{"DISK.TXT"}));
    EXPECT_EQ(current_drive, 3);
    EXPECT_EQ(shown_label(), "D:\\");
}

TEST_F(FileLister, DriveLettersNameTheirDriveInEitherCase)
{
    start_lister("C=c;D=d");
    file("d/SOUNDS/TAKE1.VOC");
    // The answer is ready before the first fill, which must not use it: the empty boxes_seen shows
    // that "d:" was read at once. The fill of "1:" below then takes it.
    answer_boxes({"c"});
    fill("d:\\SOUNDS\\*.VOC", file_list_id, 0);
    EXPECT_EQ(boxes_seen, std::vector<std::string>{});
    EXPECT_EQ(files.items, std::vector<std::string>{"TAKE1.VOC"});
    EXPECT_EQ(current_drive, 3);
    EXPECT_EQ(shown_label(), "D:\\SOUNDS");

    // A character that is no letter still names a drive that cannot be read.
    fill("1:\\*.VOC", file_list_id, 0);
    EXPECT_EQ(boxes_seen, std::vector<std::string>{"Unable to read from drive 1:"});
    EXPECT_EQ(current_drive, 3);
}

} // namespace
