// Drives over real folders: the map, the current drive and directories, free space as the test
// of a readable drive, the critical-error hook and the equipment word.
#include "dos_fixture.h"

#include <sys/stat.h>

using namespace pc::dos;

namespace {

class Drives : public DosTree {};

std::string cwd_text()
{
    std::string path;
    EXPECT_EQ(get_cwd(path), 0);
    return path;
}

TEST_F(Drives, MapAndStartingDrive)
{
    struct Case {
        const char* map;
        const char* cwd;
        int current;
        int count;
        const char* path;
    } cases[] = {
        {"C=c;D=d;E=e", "e/work", 4, 5, "E:\\WORK"},
        {"C=c;D=d", "d", 3, 4, "D:\\"},
        {"c=c;d=d", "d/One Two/x", 3, 4, "D:\\ONET~DHL\\X"},
        {"C=.;D=d", "d/x", 3, 4, "D:\\X"}, // the closest drive holds it
        {"C=;D=d", "elsewhere", 3, 4, "D:\\"}, // on no drive: the first hard disk's root
        {"C=c;F=f", "f", 5, 6, "F:\\"},
        {"1=x;;Z;C=c", "c", 2, 3, "C:\\"}, // entries that are no drive are passed over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        start(c.map, c.cwd);
        EXPECT_EQ(get_current_drive(), c.current);
        EXPECT_EQ(select_drive(get_current_drive()), c.count);
        EXPECT_EQ(cwd_text(), c.path);
    }
    // The process followed the first hard disk when it started on no drive.
    start("C=;D=d", "elsewhere");
    EXPECT_EQ(fs::current_path(), host("d"));
}

TEST_F(Drives, TheHostRootIsDriveCByDefault)
{
    dir("work");
    fs::current_path(host("work"));
    ::unsetenv("DOSDRIVES");
    start_dos();
    EXPECT_EQ(get_current_drive(), 2);
    EXPECT_EQ(select_drive(2), 3);
    std::string expected;
    ASSERT_EQ(dos_path_from_host(host("work").string(), expected), 0);
    EXPECT_EQ(cwd_text(), expected);
    EXPECT_EQ(expected.substr(0, 3), "C:\\");
    std::string back;
    EXPECT_EQ(host_path(expected, back), 0);
    EXPECT_EQ(back, host("work").string());
}

// The drive count as the directory lister makes it: select B:, C:, ... until a selection does
// not hold, then leave out B: on a machine with one diskette drive.
std::string lister_drives()
{
    int start = get_current_drive();
    int n = select_drive(start);
    int k = 1;
    while (k < n) {
        select_drive(k);
        if (get_current_drive() != k) break;
        ++k;
    }
    select_drive(start);
    bool one_diskette = ((bios_equipment_word() >> 6) & 3) == 0;
    std::string letters;
    for (int j = 0, i = 0; j < (one_diskette ? k - 1 : k); ++j) {
        letters += static_cast<char>('A' + i);
        i += (one_diskette && i == 0) ? 2 : 1;
    }
    return letters;
}

TEST_F(Drives, DriveCountAndEquipmentWord)
{
    struct Case {
        const char* map;
        std::uint16_t equipment;
        const char* letters;
    } cases[] = {
        {"C=c;D=d;E=e", 0x0021, "ACDE"},
        {"C=c", 0x0021, "AC"},
        {"A=a;B=b;C=c", 0x0061, "ABC"}, // B: mapped: a second diskette drive
        {"C=c;E=e", 0x0021, "ACDE"},    // D: between them exists, but is not ready
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        start(c.map, "c");
        EXPECT_EQ(bios_equipment_word(), c.equipment);
        EXPECT_EQ(lister_drives(), c.letters);
        EXPECT_EQ(get_current_drive(), 2);
    }
}

TEST_F(Drives, SelectingDrives)
{
    start("C=c;D=d;E=e", "e/work");
    dir("d/sb");
    ASSERT_EQ(change_directory("D:\\SB"), 0);
    EXPECT_EQ(get_current_drive(), 4); // changing D:'s directory leaves E: current
    EXPECT_EQ(fs::current_path(), host("e/work"));

    EXPECT_EQ(select_drive(3), 5);
    EXPECT_EQ(get_current_drive(), 3);
    EXPECT_EQ(cwd_text(), "D:\\SB");
    EXPECT_EQ(fs::current_path(), host("d/sb")); // the process follows the current drive

    for (int bad : {-1, 5, 26, 1000}) {
        EXPECT_EQ(select_drive(bad), 5);
        EXPECT_EQ(get_current_drive(), 3);
    }
    EXPECT_EQ(select_drive(0), 5); // an empty diskette drive can be selected...
    EXPECT_EQ(get_current_drive(), 0);
    EXPECT_EQ(cwd_text(), "A:\\");
    EXPECT_EQ(fs::current_path(), host("d/sb")); // ...but the process has nowhere to go
    select_drive(4);
    EXPECT_EQ(cwd_text(), "E:\\WORK");
    EXPECT_EQ(fs::current_path(), host("e/work"));
}

TEST_F(Drives, ChangingDirectories)
{
    start("C=c;D=d;E=e", "e/work");
    dir("e/work/My Sounds/deep");
    dir("e/sb/sbtalker");
    file("e/work/file.txt");
    struct Case {
        const char* path;
        int result;
        const char* cwd; // afterwards
    } cases[] = {
        {"\\SB", 0, "E:\\SB"},
        {"sbtalker", 0, "E:\\SB\\SBTALKER"},
        {"..", 0, "E:\\SB"},
        {"..\\..\\..", 0, "E:\\"},
        {"work\\myso~l1q\\DEEP", 0, "E:\\WORK\\MYSO~L1Q\\DEEP"},
        {"\\work\\My Sounds", 0, "E:\\WORK\\MYSO~L1Q"},
        {"E:..", 0, "E:\\WORK"},
        {"E:/sb/", 0, "E:\\SB"},
        {"\\", 0, "E:\\"},
        {"work\\file.txt", -ERR_PATH_NOT_FOUND, "E:\\"},
        {"nowhere", -ERR_PATH_NOT_FOUND, "E:\\"},
        {"", -ERR_PATH_NOT_FOUND, "E:\\"},
        {"s*", -ERR_PATH_NOT_FOUND, "E:\\"},
        {"A:\\", -ERR_NOT_READY, "E:\\"},
        {"Q:\\", -ERR_INVALID_DRIVE, "E:\\"},
        {"D:\\", 0, "E:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(change_directory(c.path), c.result);
        EXPECT_EQ(cwd_text(), c.cwd);
    }
    ASSERT_EQ(change_directory("\\WORK\\MYSO~L1Q"), 0);
    EXPECT_EQ(fs::current_path(), host("e/work/My Sounds"));
    std::string dir;
    EXPECT_EQ(get_current_directory(CURRENT_DRIVE, dir), 0);
    EXPECT_EQ(dir, "WORK\\MYSO~L1Q");
    EXPECT_EQ(get_current_directory(0, dir), 0);
    EXPECT_EQ(dir, "");
    EXPECT_EQ(get_current_directory(7, dir), -ERR_INVALID_DRIVE);
}

TEST_F(Drives, HostAndDosPathsBothWays)
{
    start("C=c;D=d;E=e", "e/work");
    file("e/work/My Recording.voc");
    file("d/Readme.TXT");
    struct Case {
        const char* host;
        const char* dos;
    } cases[] = {
        {"e/work/My Recording.voc", "E:\\WORK\\MYRE~QVW.VOC"},
        {"d/Readme.TXT", "D:\\README.TXT"},
        {"d", "D:\\"},
        {"e/work", "E:\\WORK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        std::string dos, back;
        EXPECT_EQ(dos_path_from_host(host(c.host).string(), dos), 0);
        EXPECT_EQ(dos, c.dos);
        EXPECT_EQ(host_path(dos, back), 0);
        EXPECT_EQ(back, host(c.host).string());
    }
    std::string out;
    EXPECT_EQ(dos_path_from_host(top.string(), out), -ERR_PATH_NOT_FOUND); // on no drive
    EXPECT_EQ(dos_path_from_host(host("e/missing").string(), out), -ERR_PATH_NOT_FOUND);
    EXPECT_EQ(host_path("E:\\WORK\\new file.voc", out), 0); // a new name is kept as typed
    EXPECT_EQ(out, host("e/work/new file.voc").string());
    EXPECT_EQ(host_path("E:\\NOWHERE\\new.voc", out), -ERR_PATH_NOT_FOUND);
}

int handler_calls = 0;
CriticalError last_error;
fs::path diskette; // the folder that appears when a diskette goes in

int answer_ignore(const CriticalError& error)
{
    ++handler_calls;
    last_error = error;
    return CRITICAL_IGNORE;
}

int insert_diskette_and_retry(const CriticalError& error)
{
    ++handler_calls;
    last_error = error;
    fs::create_directories(diskette);
    return CRITICAL_RETRY;
}

TEST_F(Drives, FreeSpaceTestsADriveThroughTheCriticalErrorHook)
{
    diskette = host("floppy");
    start("A=floppy;C=c", "c");
    fs::remove(host("floppy"));
    DiskSpace space;
    EXPECT_EQ(get_free_space(2, space), 0);
    EXPECT_GT(space.total_bytes, 0u);
    EXPECT_GE(space.total_bytes, space.available_bytes);
    EXPECT_EQ(space.bytes_per_sector, 512);
    EXPECT_GT(space.sectors_per_cluster, 0);
    EXPECT_GT(space.total_clusters, 0);
    EXPECT_EQ(get_free_space(CURRENT_DRIVE, space), 0);
    EXPECT_EQ(get_free_space(9, space), -ERR_INVALID_DRIVE);

    // No handler: the empty drive fails at once.
    EXPECT_EQ(get_free_space(0, space), -ERR_NOT_READY);
    // The window system's handler answers Ignore: the call fails, the program judges.
    handler_calls = 0;
    EXPECT_EQ(set_critical_error_handler(answer_ignore), nullptr);
    EXPECT_EQ(get_free_space(0, space), -ERR_NOT_READY);
    EXPECT_EQ(handler_calls, 1);
    EXPECT_EQ(last_error.drive, 0);
    EXPECT_EQ(last_error.error, ERR_NOT_READY);
    EXPECT_FALSE(last_error.writing);
    EXPECT_EQ(create_file("A:\\NEW.VOC"), -ERR_NOT_READY);
    EXPECT_TRUE(last_error.writing);
    // Retry after the diskette went in carries on.
    handler_calls = 0;
    EXPECT_EQ(set_critical_error_handler(insert_diskette_and_retry), answer_ignore);
    EXPECT_EQ(get_free_space(0, space), 0);
    EXPECT_EQ(handler_calls, 1);
    int h = create_file("A:\\NEW.VOC");
    EXPECT_GE(h, 5);
    close_file(h);
    EXPECT_TRUE(fs::exists(host("floppy/NEW.VOC")));
}

} // namespace
