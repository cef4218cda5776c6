// hello against a kit of logging programs (sbtalker, say, remove) in real folders mapped as
// drives: the real program for its output and the commands it runs, and the utility called in
// this process for the drives and directories it leaves behind.
#include "hello/hello.h"

#include "dos/dos_fixture.h"

#include <spawn.h>
#include <sys/wait.h>

using namespace pc::dos;

namespace {

const std::string BANNER = "\nSONATRIX Speech Utility program version 1.0"
                           "\nCopyright (C) the voxbench authors, free software under the GPL version 3 or later\n";

class Hello : public DosTree {
protected:
    void SetUp() override
    {
        start("C=c;D=d;E=e", "e/work");
        install_kit("d/sb/sbtalker");
        dir("e/docs");
    }

    void install_kit(const std::string& folder)
    {
        dir(folder);
        for (const char* name : {"sbtalker", "say", "remove"}) fs::create_symlink(KIT_PROGRAM, host(folder) / name);
    }

    // The kit's log, a line per program run; emptied for the next run.
    std::vector<std::string> kit_log()
    {
        std::vector<std::string> lines;
        std::ifstream in(host("kit.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(host("kit.log"));
        return lines;
    }

    // The lines the kit logs for one whole run that speaks speech_path from the folder kit.
    std::vector<std::string> spoken(const std::string& speech_path, const std::string& kit = "d/sb/sbtalker")
    {
        std::string at = " @ " + host(kit).string();
        return {"sbtalker [/dBLASTER]" + at, "say [" + speech_path + "]" + at, "remove" + at};
    }

    // Runs build/hello in E:\WORK with the arguments and the SOUND strings given; answers
    // what it printed.
    std::string run_hello(const std::vector<std::string>& arguments, const std::vector<std::string>& sound)
    {
        std::vector<std::string> environment = {
            "DOSDRIVES=C=" + host("c").string() + ";D=" + host("d").string() + ";E=" + host("e").string(),
            "KIT_LOG=" + host("kit.log").string(), "PATH=/usr/bin:/bin"};
        environment.insert(environment.end(), sound.begin(), sound.end());
        std::vector<std::string> words = {"hello"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        auto pointers = [](std::vector<std::string>& strings) {
            std::vector<char*> list;
            for (std::string& s : strings) list.push_back(s.data());
            list.push_back(nullptr);
            return list;
        };
        std::vector<char*> argv = pointers(words), envp = pointers(environment);

        int pipe_ends[2];
        EXPECT_EQ(::pipe(pipe_ends), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addchdir_np(&actions, host("e/work").c_str());
        pid_t child;
        EXPECT_EQ(::posix_spawn(&child, HELLO_PROGRAM, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_ends[1]);
        std::string output;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
        ::close(pipe_ends[0]);
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "hello must always end with status 0";
        return output;
    }
};

TEST_F(Hello, SpeaksTheExamples)
{
    struct Case {
        const char* argument;
        const char* speech_path;
    } cases[] = {
        {"greet.txt", "E:\\WORK\\greet.txt"},
        {"E:\\DOCS\\greet.txt", "E:\\DOCS\\greet.txt"},
        {"A:greet.txt", "A:\\greet.txt"},          // the root of A:
        {"DOCS\\greet.txt", "E:\\DOCS\\greet.txt"}, // counted from the root of the drive
        {"d:/x/greet.txt", "d:/x\\greet.txt"},
        {"\\greet.txt", "E:\\greet.txt"},           // the root of the current drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(run_hello({c.argument, "ignored"}, {"SOUND=D:\\SB"}), BANNER + "\nsay " + c.speech_path + "\n");
        EXPECT_EQ(kit_log(), spoken(c.speech_path));
    }
}

TEST_F(Hello, ArgumentsAndSettingsThatStopIt)
{
    const std::string sound = "SOUND=D:\\SB";
    const std::string no_name = "\nMust specify a proper file name\n";
    const std::string no_sound = "\nenvironment variable SOUND must be set to run hello.exe\n";
    const std::string long_name = "\nThe file name must fit in 8.3 characters (name, dot, extension)\n";
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> sound;
        std::string message;
    } cases[] = {
        {{}, {sound}, "\nMust pass a text file name, ie: hello greet.txt\n"},
        {{"E:\\DOCS\\"}, {sound}, no_name},
        {{"DOCS/"}, {sound}, no_name},
        {{"E:"}, {sound}, no_name},
        {{""}, {sound}, no_name},
        {{"greet.txt"}, {}, no_sound},
        {{"greet.txt"}, {"SOUND="}, no_sound},
        {{"greet.txt"}, {"sound=D:\\SB", "SOUNDS=D:\\SB"}, no_sound}, // only "SOUND=" itself counts
        {{"greet.txt"}, {sound, "SOUND="}, no_sound},                 // the last one counts
        {{"greetings.txt"}, {sound}, long_name},
        {{"E:\\DOCS\\greetings.txt"}, {sound}, long_name},
        {{"greet.txt"}, {"SOUND=D:\\" + std::string(125, 'X')}, "\nenvironment variable SOUND is too long: at most 127 characters\n"},
        {{"greet.txt"}, {"SOUND=D:\\MISSING"}, ""}, // the "cd" fails: nothing is spoken, nothing said
        {{"greet.txt"}, {"SOUND=E:\\DOCS"}, ""},    // no sbtalker folder there
        {{"greet.txt"}, {"SOUND=Q:\\SB"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        EXPECT_EQ(run_hello(c.arguments, c.sound), BANNER + c.message);
        EXPECT_EQ(kit_log(), std::vector<std::string>{});
    }
    // 127 characters still fit (and name a folder that is not there).
    EXPECT_EQ(run_hello({"greet.txt"}, {"SOUND=D:\\" + std::string(124, 'X')}), BANNER);
}

TEST_F(Hello, TheLastSoundStringCounts)
{
    EXPECT_EQ(run_hello({"greet.txt"}, {"SOUND=D:\\NOPE", "SOUND=D:\\SB"}), BANNER + "\nsay E:\\WORK\\greet.txt\n");
    EXPECT_EQ(kit_log(), spoken("E:\\WORK\\greet.txt"));
    EXPECT_EQ(run_hello({"greet.txt"}, {"SOUND=D:\\SB", "SOUND=D:\\NOPE"}), BANNER);
    EXPECT_EQ(kit_log(), std::vector<std::string>{});
}

TEST_F(Hello, SoundWithoutADriveActsOnTheCurrentDrive)
{
    install_kit("e/sb/sbtalker");
    EXPECT_EQ(run_hello({"greet.txt"}, {"SOUND=\\SB"}), BANNER + "\nsay E:\\WORK\\greet.txt\n");
    EXPECT_EQ(kit_log(), spoken("E:\\WORK\\greet.txt", "e/sb/sbtalker"));
}

TEST_F(Hello, ShellCharactersInTheNameReachSayAsTheName)
{
    for (std::string name : {"a b.txt", "a;remove.txt", "a|remove.txt", "a&remove.txt", "$(remove).tx", "`remove`.txt",
                             "it's.txt", "say\"q\".txt", "(x) >y.txt", "  two.txt"}) {
        SCOPED_TRACE(name);
        file("e/work/" + name, "hello");
        std::string speech_path = "E:\\WORK\\" + name;
        EXPECT_EQ(run_hello({name}, {"SOUND=D:\\SB"}), BANNER + "\nsay " + quote_command_word(speech_path) + "\n");
        EXPECT_EQ(kit_log(), spoken(speech_path)); // once each, and nothing else
        EXPECT_FALSE(fs::exists(host("e/work/y.txt")));
    }
}

// Called in this process, the utility leaves the drives and directories for inspection.
class HelloHere : public Hello {
protected:
    std::string text_of_run(const std::string& argument, const std::string& sound)
    {
        ::setenv("KIT_LOG", host("kit.log").c_str(), 1);
        std::FILE* out = std::tmpfile();
        std::string sound_entry = "SOUND=" + sound;
        const char* environment[] = {"OTHER=1", sound_entry.c_str(), nullptr};
        EXPECT_EQ(hello_main({argument}, environment, out), 0);
        std::rewind(out);
        std::string text;
        for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
        std::fclose(out);
        ::unsetenv("KIT_LOG");
        return text;
    }
    static std::string directory_of(int drive)
    {
        std::string dir;
        get_current_directory(drive, dir);
        return dir;
    }
};

TEST_F(HelloHere, RestoresTheStartingDriveAndDirectory)
{
    install_kit("e/sb/sbtalker");
    struct Case {
        const char* sound;
        const char* kit;
        const char* d_dir; // D:'s directory afterwards
    } cases[] = {
        {"D:\\SB", "d/sb/sbtalker", "SB\\SBTALKER"}, // another drive keeps its speech folder
        {"\\SB", "e/sb/sbtalker", ""},
        {"E:\\SB", "e/sb/sbtalker", ""},              // the same drive is put back
        {"e:\\sb", "e/sb/sbtalker", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        start("C=c;D=d;E=e", "e/work");
        EXPECT_EQ(text_of_run("greet.txt", c.sound), BANNER + "\nsay E:\\WORK\\greet.txt\n");
        EXPECT_EQ(kit_log(), spoken("E:\\WORK\\greet.txt", c.kit));
        EXPECT_EQ(get_current_drive(), 4);
        EXPECT_EQ(directory_of(4), "WORK");
        EXPECT_EQ(directory_of(3), c.d_dir);
        EXPECT_EQ(fs::current_path(), host("e/work"));
    }
    // Started in the root of a drive, it goes back to the root.
    start("C=c;D=d;E=e", "e");
    EXPECT_EQ(text_of_run("greet.txt", "D:\\SB"), BANNER + "\nsay E:\\greet.txt\n");
    EXPECT_EQ(get_current_drive(), 4);
    EXPECT_EQ(directory_of(4), "");
}

} // namespace
