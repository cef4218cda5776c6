// Files by handle over DOS paths: real files in a temporary tree.
#include "dos_fixture.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

using namespace pc::dos;

namespace {

// Exercises the file calls of the DOS layer on real host files, with D:\WORK as the current
// directory. Paths go in as DOS text, and the effect is then checked from the host side, through
// the tree's own folders. Success gives a handle, count, position or 0, and failure gives a
// negated DOS error code, so one signed result carries both. Most tests follow a handle from
// creation or opening to close_file. One test forks a child, because what it checks happens as a
// process dies from a signal.
class Files : public DosTree {
protected:
    void SetUp() override { start("C=c;D=d", "d/work"); }
};

TEST_F(Files, CreateWriteSeekReadOnADrive)
{
    dir("d/data");
    int h = create_file("D:\\DATA\\take1.voc");
    // DOS keeps handles 0 to 4 for its standard devices, so a file's handle is 5 or more. This is
    // an ASSERT because nothing below makes sense without a handle.
    ASSERT_GE(h, 5);
    EXPECT_EQ(write_file(h, "Creative Voice", 14), 14);
    // "Creative " is 9 bytes long, so the read that follows starts at "Voice". It asks for 16
    // bytes and gets the 5 that are left.
    EXPECT_EQ(seek_file(h, 9, SEEK_FROM_START), 9);
    char buffer[16] = {};
    EXPECT_EQ(read_file(h, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "Voice");
    EXPECT_EQ(read_file(h, buffer, sizeof buffer), 0); // end of file
    // Positions are counted from the start whatever the origin: 14 - 5 = 9, then 9 + 2 = 11.
    EXPECT_EQ(seek_file(h, -5, SEEK_FROM_END), 9);
    EXPECT_EQ(seek_file(h, 2, SEEK_FROM_CURRENT), 11);
    EXPECT_EQ(file_length(h), 14);
    EXPECT_EQ(seek_file(h, 0, SEEK_FROM_CURRENT), 11); // the length left the position alone
    EXPECT_EQ(close_file(h), 0);
    // The new file has the name as it was typed.
    EXPECT_EQ(read(host("d/data/take1.voc")), "Creative Voice");
}

TEST_F(Files, CreateEmptiesAnExistingFileFoundWithoutRegardToCase)
{
    file("d/work/Old.VOC", "old contents");
    int h = create_file("old.voc");
    ASSERT_GE(h, 5);
    EXPECT_EQ(write_file(h, "new", 3), 3);
    close_file(h);
    // Had the file not been emptied, three bytes written at its start would leave "new contents".
    EXPECT_EQ(read(host("d/work/Old.VOC")), "new");
    // A host that tells case apart could hold both names, so this shows that no second file was
    // made.
    EXPECT_FALSE(fs::exists(host("d/work/old.voc")));
}

TEST_F(Files, AFileRenamedOverAnotherKeepsItsHandleAndTheOldHostName)
{
    file("d/work/Old.VOC", "old contents");
    std::string fresh;
    // The call returns the open handle and puts the DOS path of the new file into fresh.
    const int h = create_unique_file("D:\\WORK", fresh);
    ASSERT_GE(h, 5);
    // The handle keeps writing to the file once it carries the other name, which keeps the
    // spelling it has on the host.
    EXPECT_EQ(rename_file(fresh, "old.voc", true), 0);
    EXPECT_EQ(write_file(h, "new", 3), 3);
    EXPECT_EQ(close_file(h), 0);
    EXPECT_EQ(read(host("d/work/Old.VOC")), "new");
    // The host listing proves two things at once: the unique name is gone, and no "old.voc" stands
    // beside "Old.VOC".
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(host("d/work"))) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Old.VOC"});
    EXPECT_EQ(create_unique_file("A:\\", fresh), -ERR_NOT_READY) << "an empty diskette drive";
}

TEST_F(Files, OpensByHostNameDosNameAndAlias)
{
    file("d/work/MyRecording.voc", "long");
    file("d/work/greet.txt", "short");
    for (const char* name : {"MyRecording.voc", "myrecording.VOC", "MYRE~0V3.VOC", "myre~0v3.voc",
                             "D:\\WORK\\MYRE~0V3.VOC", "d:/work/myre~0v3.voc", "..\\WORK\\.\\MYRE~0V3.VOC"}) {
        SCOPED_TRACE(name);
        int h = open_file(name, ACCESS_READ);
        ASSERT_GE(h, 5);
        char buffer[8] = {};
        // Four bytes identify the file as well, since greet.txt would give five.
        EXPECT_EQ(read_file(h, buffer, sizeof buffer), 4);
        close_file(h);
    }
    // In the last name the first ".." leads from D:\WORK to the root, the second stays there, and
    // work\greet.txt is found from the root.
    for (const char* name : {"GREET.TXT", "greet.txt", "\\WORK\\Greet.Txt", "D:..\\..\\work\\greet.txt"}) {
        SCOPED_TRACE(name);
        int h = open_file(name, ACCESS_READ);
        EXPECT_GE(h, 5);
        close_file(h);
    }
    // ".." never climbs out of a drive: the drive's folder d/ lies beside the file.
    file("beside.txt", "outside");
    // The file does exist one folder above D:'s, so a climb out of the drive would open it instead
    // of failing.
    EXPECT_EQ(open_file("D:\\..\\beside.txt", ACCESS_READ), -ERR_FILE_NOT_FOUND);
    EXPECT_EQ(open_file("D:..\\..\\..\\BESIDE.TXT", ACCESS_READ), -ERR_FILE_NOT_FOUND);
}

TEST_F(Files, OpenFailsWithDosErrors)
{
    dir("d/work/sub");
    file("d/work/plain.txt", "x");
    // A FIFO and a link to a device have names like files but are not regular ones. Opening a FIFO
    // can block until its other end is opened, so a wrong open might hang the test.
    ASSERT_EQ(::mkfifo(host("d/work/pipe").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("/dev/null", host("d/work/null").c_str()), 0);
    // A missing last part is a file not found, while a missing folder, or a file used as a folder,
    // is a path not found. Drives differ likewise: Q: does not exist, whereas A: and B: exist but
    // are not ready.
    struct Case {
        const char* path;
        std::uint8_t access;
        int error;
    } cases[] = {
        {"missing.txt", ACCESS_READ, ERR_FILE_NOT_FOUND},
        {"nodir\\plain.txt", ACCESS_READ, ERR_PATH_NOT_FOUND},
        {"plain.txt\\x", ACCESS_READ, ERR_PATH_NOT_FOUND},
        {"sub", ACCESS_READ, ERR_ACCESS_DENIED},
        {"D:\\", ACCESS_READ, ERR_ACCESS_DENIED},
        {"pipe", ACCESS_READ, ERR_ACCESS_DENIED},  // a FIFO with no writer: no wait
        {"pipe", ACCESS_WRITE, ERR_ACCESS_DENIED}, // a FIFO with no reader: no wait
        {"null", ACCESS_READ_WRITE, ERR_ACCESS_DENIED},
        {"*.txt", ACCESS_READ, ERR_FILE_NOT_FOUND},
        {"pl?in.txt", ACCESS_READ, ERR_FILE_NOT_FOUND},
        {"plain.txt", 3, ERR_INVALID_ACCESS},
        {"Q:\\plain.txt", ACCESS_READ, ERR_INVALID_DRIVE},
        {"1:plain.txt", ACCESS_READ, ERR_INVALID_DRIVE},
        {"A:\\plain.txt", ACCESS_READ, ERR_NOT_READY},
        {"B:plain.txt", ACCESS_READ, ERR_NOT_READY},
        {"", ACCESS_READ, ERR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(open_file(c.path, c.access), -c.error);
    }
    // The explicit length of 11 carries the zero byte and the x into the call. Cut at the zero
    // byte, the name would be plain.txt and the open would succeed.
    EXPECT_EQ(open_file(std::string_view("plain.txt\0x", 11), ACCESS_READ), -ERR_PATH_NOT_FOUND);
    // The sharing bits of the access byte do not matter.
    int h = open_file("plain.txt", 0x40 | ACCESS_READ);
    EXPECT_GE(h, 5);
    close_file(h);
}

TEST_F(Files, CreateRefusesWhatCannotBeAFile)
{
    dir("d/work/sub");
    ASSERT_EQ(::mkfifo(host("d/work/pipe").c_str(), 0666), 0);
    file("d/work/locked.txt", "keep");
    // Owner read only, so that create_file has to refuse before it empties the file; the contents
    // are compared below.
    fs::permissions(host("d/work/locked.txt"), fs::perms::owner_read);
    struct Case {
        const char* path;
        std::uint16_t attributes;
        int error;
    } cases[] = {
        {"sub", 0, ERR_ACCESS_DENIED},
        {"pipe", 0, ERR_ACCESS_DENIED},
        {"new.txt", ATTR_DIRECTORY, ERR_ACCESS_DENIED},
        {"new.txt", ATTR_VOLUME, ERR_ACCESS_DENIED},
        {"new*.txt", 0, ERR_FILE_NOT_FOUND},
        {"bad\x01name", 0, ERR_PATH_NOT_FOUND},
        {"nodir\\new.txt", 0, ERR_PATH_NOT_FOUND},
        {"A:\\new.txt", 0, ERR_NOT_READY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(create_file(c.path, c.attributes), -c.error);
    }
    if (::geteuid() != 0) { // root may write anything
        EXPECT_EQ(create_file("LOCKED.TXT"), -ERR_ACCESS_DENIED);
    }
    EXPECT_EQ(read(host("d/work/locked.txt")), "keep");

    int h = create_file("readonly.txt", ATTR_READ_ONLY);
    ASSERT_GE(h, 5);
    EXPECT_EQ(write_file(h, "data", 4), 4); // the new handle still writes
    close_file(h);
    // On the host the read-only attribute appears as a missing owner write bit. It governs later
    // opens and not the handle that created the file.
    EXPECT_EQ(fs::status(host("d/work/readonly.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(Files, DeleteAndRenameChangeOnlyFilesOfTheirOwnDrive)
{
    file("d/work/Take1.voc", "one");
    file("d/work/take2.voc", "two");
    file("c/other.voc", "c");
    dir("d/work/sub");
    file("d/work/locked.voc", "keep");
    fs::permissions(host("d/work/locked.voc"), fs::perms::owner_read);

    // The source is matched without regard to case, and the new name may lie in another directory
    // of the same drive, so a rename also moves.
    EXPECT_EQ(rename_file("TAKE1.VOC", "sub\\first.voc"), 0);
    EXPECT_EQ(read(host("d/work/sub/first.voc")), "one");
    EXPECT_FALSE(fs::exists(host("d/work/Take1.voc")));
    EXPECT_EQ(rename_file("take2.voc", "SUB\\FIRST.VOC"), -ERR_ACCESS_DENIED) << "DOS never renames over a file";
    // The third argument permits replacing. Without it the same call has just failed and left both
    // files as they were.
    EXPECT_EQ(rename_file("take2.voc", "sub\\first.voc", true), 0);
    EXPECT_EQ(read(host("d/work/sub/first.voc")), "two") << "replaced in one step";
    // Both drives are folders of one temporary tree, so the refusal comes from the drive letters
    // and not from a host file system boundary.
    EXPECT_EQ(rename_file("sub\\first.voc", "C:\\moved.voc"), -ERR_NOT_SAME_DEVICE);
    EXPECT_EQ(rename_file("none.voc", "new.voc"), -ERR_FILE_NOT_FOUND);
    EXPECT_EQ(rename_file("sub", "dir.voc"), -ERR_ACCESS_DENIED);
    EXPECT_EQ(rename_file("sub\\first.voc", "new*.voc"), -ERR_FILE_NOT_FOUND);

    EXPECT_EQ(delete_file("SUB\\FIRST.VOC"), 0);
    EXPECT_FALSE(fs::exists(host("d/work/sub/first.voc")));
    EXPECT_EQ(delete_file("sub\\first.voc"), -ERR_FILE_NOT_FOUND);
    EXPECT_EQ(delete_file("sub"), -ERR_ACCESS_DENIED);
    if (::geteuid() != 0) { // root may write anything
        // The host decides deletion and renaming by the folder's permissions, not the file's.
        // These refusals therefore show that the calls look at the file's own mode.
        EXPECT_EQ(delete_file("locked.voc"), -ERR_ACCESS_DENIED);
        EXPECT_EQ(rename_file("locked.voc", "free.voc"), -ERR_ACCESS_DENIED);
    }
    EXPECT_EQ(read(host("d/work/locked.voc")), "keep");
}

TEST_F(Files, UniqueAndScratchFiles)
{
    dir("d/work/sub");
    std::string first;
    std::string second;
    // The two spellings, relative and full with a trailing backslash, name the same folder, so the
    // names returned must differ.
    const int a = create_unique_file("SUB", first);
    const int b = create_unique_file("D:\\WORK\\SUB\\", second);
    ASSERT_GE(a, 5);
    ASSERT_GE(b, 5);
    EXPECT_NE(first, second);
    // rfind with position 0 tests for a prefix. The returned name is a full DOS path and can be
    // reopened whatever the current directory is.
    EXPECT_EQ(first.rfind("D:\\WORK\\SUB\\", 0), 0u) << first;
    EXPECT_EQ(write_file(a, "abc", 3), 3);
    close_file(a);
    close_file(b);
    const int again = open_file(first, ACCESS_READ);
    char buffer[4] = {};
    EXPECT_EQ(read_file(again, buffer, sizeof buffer), 3);
    close_file(again);
    EXPECT_EQ(create_unique_file("NODIR", first), -ERR_PATH_NOT_FOUND);

    dir("tmp");
    ::setenv("TMPDIR", host("tmp").c_str(), 1);
    // TMPDIR is set for this call alone, so the emptiness check below looks at the folder the
    // scratch file would have appeared in.
    const int scratch = create_scratch_file();
    ::unsetenv("TMPDIR");
    ASSERT_GE(scratch, 5);
    EXPECT_EQ(write_file(scratch, "scratch", 7), 7);
    EXPECT_EQ(seek_file(scratch, 0, SEEK_FROM_START), 0);
    EXPECT_EQ(read_file(scratch, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "scr");
    // Checked while the handle is open and its seven bytes can still be read, so the file exists
    // without a directory entry.
    EXPECT_TRUE(fs::is_empty(host("tmp"))) << "a scratch file has no name";
    EXPECT_EQ(close_file(scratch), 0);
}

// What a program's fatal-signal handler does with the unfinished files before it dies.
void remove_and_die(int signal)
{
    // The removal has to come first: with the default action restored, the raised signal ends the
    // process, and the parent then sees that signal as the cause of death.
    remove_unfinished_files();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// A new file under a name, holding "kept".
bool made_anew(const std::string& name)
{
    const int h = create_file(name);
    // A failed create gives a negative handle, and the && then skips the write and makes the
    // result false.
    const bool written = h >= 5 && write_file(h, "kept", 4) == 4;
    close_file(h);
    return written;
}

// A signal takes away the files that are still unfinished, never one renamed into place or
// deleted meanwhile: a new file under such a name stays.
TEST_F(Files, ASignalTakesAwayOnlyTheUnfinishedFiles)
{
    file("d/work/take1.voc", "old");
    // The signal must really kill a process, so a child takes it and the parent examines the
    // folder afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string cut_short, completed, dropped;
        // The three files take different ways: cut_short stays unfinished, completed is renamed
        // over take1.voc, and dropped is deleted. New files then take the two freed names. The
        // chain stops at the first step that fails.
        const bool made = create_unfinished_file("", cut_short) >= 5 && create_unfinished_file("", completed) >= 5 &&
                          create_unfinished_file("D:\\WORK", dropped) >= 5 &&
                          rename_file(completed, "take1.voc", true) == 0 && delete_file(dropped) == 0 &&
                          made_anew(completed) && made_anew(dropped);
        // _exit leaves without running destructors, so the child does not remove the tree the
        // parent still needs. Codes 1 and 2 tell a failed preparation from a signal that did not
        // kill, and the parent rejects both.
        if (!made)
            ::_exit(1);
        ::signal(SIGTERM, remove_and_die);
        ::raise(SIGTERM);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    // Three files should be left: the two made anew and take1.voc. Directory order is unspecified,
    // so the names are sorted before they are addressed by index.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(host("d/work"))) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    ASSERT_EQ(left.size(), 3u) << "the file cut short is gone";
    EXPECT_EQ(read(host("d/work") / left[0]), "kept") << left[0];
    EXPECT_EQ(read(host("d/work") / left[1]), "kept") << left[1];
    EXPECT_EQ(left[2], "take1.voc");
    // Nothing was written through the handle of the completed file, so empty contents prove that
    // it replaced "old".
    EXPECT_EQ(read(host("d/work/take1.voc")), "") << "the completed file, in its place";
}

TEST_F(Files, HandleRulesAndErrors)
{
    file("d/work/a.txt", "abc");
    int reader = open_file("a.txt", ACCESS_READ);
    int writer = open_file("a.txt", ACCESS_WRITE);
    ASSERT_GE(reader, 5);
    ASSERT_GE(writer, 5);
    EXPECT_NE(reader, writer);
    char byte = 0;
    EXPECT_EQ(write_file(reader, "x", 1), -ERR_ACCESS_DENIED);
    EXPECT_EQ(read_file(writer, &byte, 1), -ERR_ACCESS_DENIED);
    // Under DOS a write of no bytes cuts the file at the current position. That would be 0 here
    // and leave a length of 0 instead of 3.
    EXPECT_EQ(write_file(writer, "", 0), 0); // writes nothing, cuts nothing
    EXPECT_EQ(file_length(writer), 3);
    // 3 is no known origin, and a position before the start of the file is refused with the same
    // error.
    EXPECT_EQ(seek_file(reader, 0, 3), -ERR_INVALID_FUNCTION);
    EXPECT_EQ(seek_file(reader, -1, SEEK_FROM_START), -ERR_INVALID_FUNCTION);
    EXPECT_EQ(close_file(reader), 0);
    EXPECT_EQ(close_file(reader), -ERR_INVALID_HANDLE);
    // reader is in the list as a handle that was valid until a moment ago, next to numbers that
    // never belonged to a file here.
    for (int bad : {-1, 0, 1, 4, reader, 9999}) {
        EXPECT_EQ(read_file(bad, &byte, 1), -ERR_INVALID_HANDLE);
        EXPECT_EQ(write_file(bad, &byte, 1), -ERR_INVALID_HANDLE);
        EXPECT_EQ(seek_file(bad, 0, SEEK_FROM_START), -ERR_INVALID_HANDLE);
        EXPECT_EQ(file_length(bad), -ERR_INVALID_HANDLE);
        EXPECT_EQ(close_file(bad), -ERR_INVALID_HANDLE);
    }
    // A freed handle is given out again, the lowest first, as DOS does.
    EXPECT_EQ(open_file("a.txt", ACCESS_READ), reader);
    close_file(reader);
    close_file(writer);
}

TEST_F(Files, RunningOutOfHandlesIsAnError)
{
    file("d/work/a.txt", "abc");
    std::vector<int> open;
    int h;
    while ((h = open_file("a.txt", ACCESS_READ)) >= 0 && open.size() < 10000) open.push_back(h);
    // h still holds the result that ended the loop. The limit of 10000 only makes sure that the
    // loop ends, and reaching it would fail this check.
    EXPECT_EQ(h, -ERR_TOO_MANY_OPEN_FILES);
    EXPECT_GE(open.size(), 20u); // at least DOS's usual FILES=20
    // The handles are closed again because the supply is limited, and this also shows that each
    // one handed out was valid.
    for (int each : open) EXPECT_EQ(close_file(each), 0);
}

TEST_F(Files, ManyThreadsReadWhileOthersOpenAndClose)
{
    std::string content;
    // The pattern repeats every 26 bytes, and 4096 is not a multiple of that (it leaves 14), so a
    // block read from a neighbouring block's position would not match.
    for (int i = 0; i < 50000; ++i) content += static_cast<char>('a' + i % 26);
    file("d/work/voice.voc", content);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                // Odd and even threads spell the path differently but reach one file. Every round
                // opens its own handle, so no thread should disturb another's position.
                int h = open_file(t % 2 ? "VOICE.VOC" : "D:\\WORK\\voice.voc", ACCESS_READ);
                if (h < 0) {
                    ++failures;
                    continue;
                }
                std::string got(content.size(), '\0');
                std::uint32_t done = 0;
                while (done < got.size()) {
                    // 50000 bytes take twelve full reads and one of 848. The last still asks for
                    // 4096, which fits only because the buffer is exactly as long as the file.
                    std::int64_t n = read_file(h, got.data() + done, 4096);
                    if (n <= 0) break;
                    done += static_cast<std::uint32_t>(n);
                }
                if (got != content || close_file(h) != 0) ++failures;
            }
        });
    // All threads must end before failures is judged, and before content, which they use by
    // reference, goes out of scope.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 0);
}

} // namespace
