// Files by handle over DOS paths: real files in a temporary tree.
#include "dos_fixture.h"

#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace pc::dos;

namespace {

class Files : public DosTree {
protected:
    void SetUp() override { start("C=c;D=d", "d/work"); }
};

TEST_F(Files, CreateWriteSeekReadOnADrive)
{
    dir("d/data");
    int h = create_file("D:\\DATA\\take1.voc");
    ASSERT_GE(h, 5);
    EXPECT_EQ(write_file(h, "Creative Voice", 14), 14);
    EXPECT_EQ(seek_file(h, 9, SEEK_FROM_START), 9);
    char buffer[16] = {};
    EXPECT_EQ(read_file(h, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "Voice");
    EXPECT_EQ(read_file(h, buffer, sizeof buffer), 0); // end of file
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
    EXPECT_EQ(read(host("d/work/Old.VOC")), "new");
    EXPECT_FALSE(fs::exists(host("d/work/old.voc")));
}

TEST_F(Files, AUniqueFileTakesTheNameOfAnotherInOneStep)
{
    file("d/work/Old.VOC", "old contents");
    std::string first, second;
    const int h = create_unique_file("D:\\WORK", first);
    ASSERT_GE(h, 5);
    const int h2 = create_unique_file("", second);
    ASSERT_GE(h2, 5);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(0, 8), "D:\\WORK\\");
    EXPECT_TRUE(fits_dos_name(first.substr(8))) << first;
    EXPECT_EQ(second.find('\\'), std::string::npos) << "the current directory needs no separator: " << second;
    EXPECT_EQ(close_file(h2), 0);
    EXPECT_EQ(delete_file(second), 0);

    // The handle keeps writing to the file once it carries the other name; the old host name stays.
    EXPECT_EQ(replace_file(first, "old.voc"), 0);
    EXPECT_EQ(write_file(h, "new", 3), 3);
    EXPECT_EQ(close_file(h), 0);
    EXPECT_EQ(read(host("d/work/Old.VOC")), "new");
    EXPECT_EQ(open_file(first, ACCESS_READ), -ERR_FILE_NOT_FOUND);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(host("d/work"))) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Old.VOC"});

    // A new name is taken as typed.
    std::string third;
    close_file(create_unique_file("D:\\WORK\\", third));
    EXPECT_EQ(replace_file(third, "Take Two.voc"), 0);
    EXPECT_TRUE(fs::exists(host("d/work/Take Two.voc")));
}

TEST_F(Files, DeleteAndReplaceRefuseWhatTheyMayNotTouch)
{
    dir("d/work/sub");
    file("c/other.voc", "on C:");
    file("d/work/a.voc", "a");
    std::string unused;
    struct Case {
        const char* what;
        int result;
        int expected;
    } cases[] = {
        {"delete a directory", delete_file("SUB"), -ERR_ACCESS_DENIED},
        {"delete a missing file", delete_file("NONE.VOC"), -ERR_FILE_NOT_FOUND},
        {"replace a directory", replace_file("A.VOC", "SUB"), -ERR_ACCESS_DENIED},
        {"replace across drives", replace_file("A.VOC", "C:\\OTHER.VOC"), -ERR_NOT_SAME_DEVICE},
        {"replace from a missing file", replace_file("NONE.VOC", "B.VOC"), -ERR_FILE_NOT_FOUND},
        {"a new file in a missing folder", create_unique_file("D:\\NOWHERE", unused), -ERR_PATH_NOT_FOUND},
        {"a new file on an empty diskette drive", create_unique_file("A:\\", unused), -ERR_NOT_READY},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(read(host("d/work/a.voc")), "a");
    EXPECT_EQ(read(host("c/other.voc")), "on C:");
    EXPECT_EQ(delete_file("a.voc"), 0);
    EXPECT_FALSE(fs::exists(host("d/work/a.voc")));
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
        EXPECT_EQ(read_file(h, buffer, sizeof buffer), 4);
        close_file(h);
    }
    for (const char* name : {"GREET.TXT", "greet.txt", "\\WORK\\Greet.Txt", "D:..\\..\\work\\greet.txt"}) {
        SCOPED_TRACE(name);
        int h = open_file(name, ACCESS_READ);
        EXPECT_GE(h, 5);
        close_file(h);
    }
    // ".." never climbs out of a drive: the drive's folder d/ lies beside the file.
    file("beside.txt", "outside");
    EXPECT_EQ(open_file("D:\\..\\beside.txt", ACCESS_READ), -ERR_FILE_NOT_FOUND);
    EXPECT_EQ(open_file("D:..\\..\\..\\BESIDE.TXT", ACCESS_READ), -ERR_FILE_NOT_FOUND);
}

TEST_F(Files, OpenFailsWithDosErrors)
{
    dir("d/work/sub");
    file("d/work/plain.txt", "x");
    ASSERT_EQ(::mkfifo(host("d/work/pipe").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("/dev/null", host("d/work/null").c_str()), 0);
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
    EXPECT_EQ(fs::status(host("d/work/readonly.txt")).permissions() & fs::perms::owner_write, fs::perms::none);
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
    EXPECT_EQ(write_file(writer, "", 0), 0); // writes nothing, cuts nothing
    EXPECT_EQ(file_length(writer), 3);
    EXPECT_EQ(seek_file(reader, 0, 3), -ERR_INVALID_FUNCTION);
    EXPECT_EQ(seek_file(reader, -1, SEEK_FROM_START), -ERR_INVALID_FUNCTION);
    EXPECT_EQ(close_file(reader), 0);
    EXPECT_EQ(close_file(reader), -ERR_INVALID_HANDLE);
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
    EXPECT_EQ(h, -ERR_TOO_MANY_OPEN_FILES);
    EXPECT_GE(open.size(), 20u); // at least DOS's usual FILES=20
    for (int each : open) EXPECT_EQ(close_file(each), 0);
}

TEST_F(Files, ManyThreadsReadWhileOthersOpenAndClose)
{
    std::string content;
    for (int i = 0; i < 50000; ++i) content += static_cast<char>('a' + i % 26);
    file("d/work/voice.voc", content);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                int h = open_file(t % 2 ? "VOICE.VOC" : "D:\\WORK\\voice.voc", ACCESS_READ);
                if (h < 0) {
                    ++failures;
                    continue;
                }
                std::string got(content.size(), '\0');
                std::uint32_t done = 0;
                while (done < got.size()) {
                    std::int64_t n = read_file(h, got.data() + done, 4096);
                    if (n <= 0) break;
                    done += static_cast<std::uint32_t>(n);
                }
                if (got != content || close_file(h) != 0) ++failures;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, 0);
}

} // namespace
