// DOS names of host names, short aliases and wildcard matching: pure tables.
#include "pc/dos/names.h"
#include "pc/dos/paths.h"

#include <gtest/gtest.h>

using namespace pc::dos;

namespace {

TEST(DosNames, WhatFitsEightDotThree)
{
    struct Case {
        const char* name;
        bool fits;
    } cases[] = {
        {"GREET.TXT", true},     {"greet.txt", true},     {"A", true},          {"12345678.123", true},
        {"README", true},        {"a-b_c~1.v$c", true},   {"123456789.TXT", false}, {"A.TEXT", false},
        {"A.B.C", false},        {".profile", false},     {"NAME.", false},     {"", false},
        {"my file.txt", false},  {"a+b.txt", false},      {"caf\xc3\xa9.txt", false}, {"x;y.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(fits_dos_name(c.name), c.fits) << c.name;
}

TEST(DosNames, AliasesAreStableAndUnique)
{
    struct Case {
        std::vector<std::string> host;
        std::vector<std::string> dos;
    } cases[] = {
        {{"greet.txt", "MyRecording.voc"}, {"GREET.TXT", "MYRECO~1.VOC"}},
        // The order the directory is read in does not change who gets which alias.
        {{"MyRecording2.voc", "MyRecording1.voc"}, {"MYRECO~2.VOC", "MYRECO~1.VOC"}},
        {{"MyRecording1.voc", "MyRecording2.voc"}, {"MYRECO~1.VOC", "MYRECO~2.VOC"}},
        // A name that only case tells apart from one taken already gets an alias.
        {{"song.voc", "SONG.VOC"}, {"SONG~1.VOC", "SONG.VOC"}},
        // An alias never takes a name that a real entry has.
        {{"MYRECO~1.VOC", "MyRecording.voc"}, {"MYRECO~1.VOC", "MYRECO~2.VOC"}},
        {{".profile", ".config", "..."}, {"PROFIL~1", "CONFIG~1", "_~1"}},
        {{"archive.tar.gz", "My Notes.text", "caf\xc3\xa9.txt", "a+b=c.txt"},
         {"ARCHIV~1.GZ", "MYNOTE~1.TEX", "CAF__~1.TXT", "A_B_C~1.TXT"}},
        {{"x\x1b[2J.voc"}, {"X__2J~1.VOC"}},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_names(c.host), c.dos) << c.host[0];

    // Ten and more of a kind shorten the stem to make room for the number.
    std::vector<std::string> many;
    for (int i = 0; i < 12; ++i) many.push_back("recording " + std::string(1, static_cast<char>('a' + i)) + ".voc");
    std::vector<std::string> names = dos_names(many);
    EXPECT_EQ(names[0], "RECORD~1.VOC");
    EXPECT_EQ(names[9], "RECOR~10.VOC");
    EXPECT_EQ(names[11], "RECOR~12.VOC");
}

TEST(DosNames, WildcardsMatchAsDosDid)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "GREET.TXT", true},     {"*.*", "README", true},       {"*.*", ".", true},
        {"*.*", "..", true},            {"*.VOC", "TAKE1.VOC", true},  {"*.voc", "TAKE1.VOC", true},
        {"*.VOC", "TAKE1.CMF", false},  {"*.VOC", "VOC", false},       {"*", "README", true},
        {"*", "GREET.TXT", false},      {"*", ".", true},              {"TAKE?.VOC", "TAKE1.VOC", true},
        {"TAKE?.VOC", "TAKE.VOC", true}, {"TAKE?.VOC", "TAKE12.VOC", false}, {"T*.VOC", "TAKE12.VOC", true},
        {"*1.VOC", "TAKE2.VOC", true},  // DOS ignores what follows "*" in a field
        {"????????.???", "ABCDEFGH.IJK", true}, {"GREET.TXT", "greet.txt", true},
        {"GREET.TXT", "GREET.TX", false}, {"*.", "README", true},     {"*.", "GREET.TXT", false},
        {"*.V?C", "A.VOC", true},       {"*.V?C", "A.VC", false},      {"*.V??", "A.V", true},        {"", "A", false},
    };
    for (const Case& c : cases) EXPECT_EQ(matches_pattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(DosPaths, SplitLikeTheRunTime)
{
    struct Case {
        const char* path;
        PathParts parts;
    } cases[] = {
        {"greet.txt", {"", "", "greet", ".txt"}},
        {"E:\\DOCS\\greet.txt", {"E:", "\\DOCS\\", "greet", ".txt"}},
        {"A:greet.txt", {"A:", "", "greet", ".txt"}},
        {"DOCS\\greet.txt", {"", "DOCS\\", "greet", ".txt"}},
        {"E:\\DOCS\\", {"E:", "\\DOCS\\", "", ""}},
        {"D:/sb/sbtalker/say", {"D:", "/sb/sbtalker/", "say", ""}},
        {"\\greet.txt", {"", "\\", "greet", ".txt"}},
        {"C:", {"C:", "", "", ""}},
        {"a.b.c", {"", "", "a.b", ".c"}},
        {"dir.x\\name", {"", "dir.x\\", "name", ""}},
        {"..", {"", "", "..", ""}},
        {"..\\.", {"", "..\\", ".", ""}},
        {".profile", {"", "", "", ".profile"}},
        {"1:x", {"1:", "", "x", ""}},
        {"", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        PathParts got = split_path(c.path);
        EXPECT_EQ(got.drive, c.parts.drive) << c.path;
        EXPECT_EQ(got.dir, c.parts.dir) << c.path;
        EXPECT_EQ(got.name, c.parts.name) << c.path;
        EXPECT_EQ(got.ext, c.parts.ext) << c.path;
    }
}

} // namespace
