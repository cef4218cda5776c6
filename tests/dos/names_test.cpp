// DOS names of host names, short aliases and wildcard matching: pure tables.
#include "pc/dos/names.h"
#include "pc/dos/paths.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        {{"greet.txt", "MyRecording.voc"}, {"GREET.TXT", "MYRE~0V3.VOC"}},
        // Each alias comes from its own name: neither the order the directory is read in nor
        // the siblings it has change it.
        {{"MyRecording2.voc", "MyRecording1.voc"}, {"MYRE~MVL.VOC", "MYRE~3ZB.VOC"}},
        {{"MyRecording1.voc"}, {"MYRE~3ZB.VOC"}},
        {{"MyRecording2.voc"}, {"MYRE~MVL.VOC"}},
        {{"MyRecording0.voc", "MyRecording1.voc", "MyRecording2.voc"}, {"MYRE~K7W.VOC", "MYRE~3ZB.VOC", "MYRE~MVL.VOC"}},
        // A name that only case tells apart from one taken already gets an alias.
        {{"song.voc", "SONG.VOC"}, {"SONG~QAD.VOC", "SONG.VOC"}},
        // An alias never takes a name that a real entry has: the alias hashes again.
        {{"MYRE~0V3.VOC", "MyRecording.voc"}, {"MYRE~0V3.VOC", "MYRE~RF0.VOC"}},
        // Two names with the same alias: the first in byte order keeps it, the other hashes again.
        {{"take 186.voc", "take 168.voc"}, {"TAKE~CND.VOC", "TAKE~D74.VOC"}},
        {{"take 186.voc"}, {"TAKE~D74.VOC"}},
        {{".profile", ".config", "..."}, {"PROF~A6W", "CONF~3OL", "_~940"}},
        {{"archive.tar.gz", "My Notes.text", "caf\xc3\xa9.txt", "a+b=c.txt"},
         {"ARCH~7YB.GZ", "MYNO~FKJ.TEX", "CAF_~3FV.TXT", "A_B_~JDP.TXT"}},
        {{"x\x1b[2J.voc"}, {"X__2~NSZ.VOC"}},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_names(c.host), c.dos) << c.host[0];

    // Many names of one beginning all get aliases of their own that fit 8.3, also more than
    // three characters of a tail can tell apart.
    std::vector<std::string> many;
    for (int i = 0; i < 60000; ++i) many.push_back("recording " + std::to_string(i) + ".voc");
    std::vector<std::string> names = dos_names(many);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "no alias twice";
    for (const std::string& name : names) EXPECT_TRUE(fits_dos_name(name)) << name;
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
