// Find first / find next over a real directory tree: wildcards, attributes, "." and "..".
#include "dos_fixture.h"

#include <ctime>
#include <sys/stat.h>
#include <utime.h>

using namespace pc::dos;

namespace {

// Every test gets the same small tree, with D: as the current drive, so patterns without a drive
// letter start at the root of D:.
class Search : public DosTree {
protected:
    void SetUp() override
    {
        start("C=c;D=d", "d");
        file("d/sounds/TAKE1.VOC", "12345");
        file("d/sounds/take2.voc");
        file("d/sounds/Long Recording.voc");
        file("d/sounds/song.cmf");
        file("d/sounds/.hidden.voc");
        // The one plain file here without an extension: "*" alone matches it but not TAKE1.VOC.
        file("d/sounds/README");
        dir("d/sounds/sub");
        // The leading dot sets the hidden bit, so this entry needs both the directory and the
        // hidden bit to be listed.
        dir("d/sounds/.cache");
        ::mkfifo(host("d/sounds/pipe").c_str(), 0666);
        file("d/top.txt");
        dir("d/sounds2");
    }

    // All names find first / find next give, joined by blanks, or the error.
    static std::string names(const std::string& pattern, std::uint8_t attributes)
    {
        // Holds the current entry and also the state of the search, so the same object must go to
        // each find_next.
        FindData found;
        int r = find_first(pattern, attributes, found);
        if (r < 0) return "error " + std::to_string(-r);
        std::string text;
        // find_first has already filled in the first entry, so it is added before find_next is
        // asked for another.
        do text += (text.empty() ? "" : " ") + found.name;
        while (find_next(found) == 0);
        EXPECT_EQ(find_next(found), -ERR_NO_MORE_FILES); // and stays at the end
        return text;
    }
};

TEST_F(Search, PatternsAndAttributes)
{
    // Being constants, they let D | H | S, which is an int, go into a uint8_t inside braces
    // without a narrowing error.
    const std::uint8_t D = ATTR_DIRECTORY, H = ATTR_HIDDEN, S = ATTR_SYSTEM;
    struct Case {
        const char* pattern;
        // Bits only add kinds of entries: plain files are listed even with 0.
        std::uint8_t attributes;
        // Listing order is part of the check: "." and ".." first, then the DOS names sorted,
        // whatever order the host directory is read in.
        const char* names;
    } cases[] = {
        {"D:\\SOUNDS\\*.VOC", 0, "LONG~MCZ.VOC TAKE1.VOC TAKE2.VOC"},
        {"sounds\\*.voc", H, "HIDD~BF2.VOC LONG~MCZ.VOC TAKE1.VOC TAKE2.VOC"},
        {"SOUNDS\\*.*", 0, "LONG~MCZ.VOC README SONG.CMF TAKE1.VOC TAKE2.VOC"},
        {"SOUNDS\\*.*", D, ". .. LONG~MCZ.VOC README SONG.CMF SUB TAKE1.VOC TAKE2.VOC"},
        {"SOUNDS\\*.*", D | H | S, ". .. CACH~LF3 HIDD~BF2.VOC LONG~MCZ.VOC PIPE README SONG.CMF SUB TAKE1.VOC TAKE2.VOC"},
        {"SOUNDS\\*", D, ". .. README SUB"},
        {"SOUNDS\\TAKE?.VOC", 0, "TAKE1.VOC TAKE2.VOC"},
        {"SOUNDS\\take1.voc", 0, "TAKE1.VOC"},
        {"SOUNDS\\Long Recording.voc", 0, "LONG~MCZ.VOC"}, // the host name finds its entry
        {"SOUNDS\\SUB", 0, "error 18"},                    // a directory needs its bit
        {"SOUNDS\\SUB", D, "SUB"},
        {"D:\\*.*", D, "SOUNDS SOUNDS2 TOP.TXT"},          // no "." or ".." at the root
        {"\\SOUNDS\\..\\*.*", D, "SOUNDS SOUNDS2 TOP.TXT"},
        {"SOUNDS\\*.WAV", D, "error 18"},
        {"SOUNDS\\", D, "error 18"},
        {"*.*", ATTR_VOLUME, "error 18"}, // no volume labels
        {"NOWHERE\\*.*", 0, "error 3"},
        {"TOP.TXT\\*.*", 0, "error 3"},
        {"A:\\*.*", 0, "error 21"},
        {"Q:*.*", 0, "error 15"},
    };
    for (const Case& c : cases) EXPECT_EQ(names(c.pattern, c.attributes), c.names) << c.pattern;
}

TEST_F(Search, NamesOnlyListingFindsWhatTheFullOneFinds)
{
    // Links take the slower way (the directory read does not say what they point to).
    fs::create_directory_symlink(host("d/sounds2"), host("d/sounds/linkdir"));
    fs::create_symlink(host("d/sounds/TAKE1.VOC"), host("d/sounds/linkfile.voc"));
    // The target does not exist. The test does not fix how such a link is listed, only that both
    // listings treat it alike.
    fs::create_symlink(host("d/nowhere"), host("d/sounds/broken.voc"));
    for (std::uint8_t attributes : {std::uint8_t{0}, std::uint8_t{ATTR_DIRECTORY},
                                    std::uint8_t{ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM}}) {
        FindData full, quick;
        int a = find_first("D:\\SOUNDS\\*.*", attributes, full);
        int b = find_first("D:\\SOUNDS\\*.*", attributes, quick, FindDetail::names);
        while (a == 0 && b == 0) {
            EXPECT_EQ(quick.name, full.name);
            // The quick listing leaves out the read-only bit and the size; all other bits must
            // agree.
            EXPECT_EQ(quick.attribute, full.attribute & ~ATTR_READ_ONLY) << full.name;
            EXPECT_EQ(quick.size, 0u);
            a = find_next(full);
            b = find_next(quick);
        }
        // The loop stops as soon as one listing ends, so a shorter one shows here as 0 against an
        // error.
        EXPECT_EQ(a, b) << "both listings end together";
    }
}

TEST_F(Search, EntryRecords)
{
    std::tm when{};
    when.tm_year = 1992 - 1900;
    when.tm_mon = 5;  // June
    when.tm_mday = 17;
    when.tm_hour = 14;
    when.tm_min = 30;
    when.tm_sec = 41;
    // Lets mktime work out summer time itself, so 14:30:41 stays local time in whatever zone the
    // test runs.
    when.tm_isdst = -1;
    utimbuf times{std::mktime(&when), std::mktime(&when)};
    ASSERT_EQ(::utime(host("d/sounds/TAKE1.VOC").c_str(), &times), 0);

    FindData found;
    ASSERT_EQ(find_first("SOUNDS\\TAKE1.VOC", 0, found), 0);
    EXPECT_EQ(found.name, "TAKE1.VOC");
    EXPECT_EQ(found.size, 5u);
    EXPECT_EQ(found.attribute, ATTR_ARCHIVE);
    // Years count from 1980 and months from 1: 1992 gives 12, June gives 6, packed as 6144 + 192 +
    // 17 = 6353.
    EXPECT_EQ(found.date, (12 << 9) | (6 << 5) | 17);
    // Seconds are kept in steps of two, so 41 becomes 20: 28672 + 960 + 20 = 29652.
    EXPECT_EQ(found.time, (14 << 11) | (30 << 5) | 20);

    struct Case {
        const char* pattern;
        std::uint8_t attribute;
    } cases[] = {
        {"SOUNDS\\SUB", ATTR_DIRECTORY}, // a plain directory is exactly 10h
        {"SOUNDS\\CACH~LF3", ATTR_DIRECTORY | ATTR_HIDDEN},
        {"SOUNDS\\HIDD~BF2.VOC", ATTR_ARCHIVE | ATTR_HIDDEN},
        {"SOUNDS\\PIPE", ATTR_SYSTEM},
        {"SOUNDS\\.", ATTR_DIRECTORY},
        {"SOUNDS\\..", ATTR_DIRECTORY},
    };
    for (const Case& c : cases) {
        // All three bits are asked for, since PIPE, for one, is not found without the system bit.
        ASSERT_EQ(find_first(c.pattern, ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM, found), 0) << c.pattern;
        EXPECT_EQ(found.attribute, c.attribute) << c.pattern;
        EXPECT_EQ(get_file_attributes(c.pattern), c.attribute) << c.pattern;
    }
    EXPECT_EQ(get_file_attributes("SOUNDS\\MISSING"), -ERR_FILE_NOT_FOUND);

    // Dates before 1980 show as the first day DOS knows.
    times = {0, 0};
    ASSERT_EQ(::utime(host("d/sounds/song.cmf").c_str(), &times), 0);
    ASSERT_EQ(find_first("SOUNDS\\SONG.CMF", 0, found), 0);
    // The year field has no room for years before 1980, so 1970 is raised to 1 January 1980, which
    // packs to 33.
    EXPECT_EQ(found.date, (0 << 9) | (1 << 5) | 1);
}

TEST_F(Search, AFoundAliasOpensItsFile)
{
    FindData found;
    ASSERT_EQ(find_first("SOUNDS\\L*.VOC", 0, found), 0);
    int h = open_file("SOUNDS\\" + found.name, ACCESS_READ);
    // DOS keeps handles 0 to 4 for the standard devices, so the first file gets 5 or more.
    EXPECT_GE(h, 5);
    close_file(h);
    // Searches are independent of each other.
    FindData other;
    ASSERT_EQ(find_first("SOUNDS\\T*.VOC", 0, found), 0);
    ASSERT_EQ(find_first("SOUNDS\\*.CMF", 0, other), 0);
    // Goes on with the T*.VOC search although another search was started in between.
    ASSERT_EQ(find_next(found), 0);
    EXPECT_EQ(found.name, "TAKE2.VOC");
    EXPECT_EQ(find_next(other), -ERR_NO_MORE_FILES);
    FindData never_started;
    EXPECT_EQ(find_next(never_started), -ERR_NO_MORE_FILES);
}

} // namespace
