// The command interpreter with real processes: drive and directory commands, programs found in
// the current DOS directory and on PATH, quoting, statuses and errors, the interactive shell.
#include "dos_fixture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using namespace pc::dos;

namespace {

// Runs command lines through run_command against real child processes and judges them by the
// returned status, errno and a log file that small shell scripts append to. Each fixture test
// starts in E:\WORK with the tree's bin folder at the front of PATH and COMSPEC unset. A test
// plants scripts with logger or program, runs a line, then calls log, which also deletes the file
// so that the next line starts with an empty record. Environment and working directory belong to
// the whole process, so what a test changes there must be put back. The word splitting test at the
// end needs no tree.
class Command : public DosTree {
protected:
    // Read while the fixture is constructed, before SetUp changes PATH. The test for null is
    // needed because a std::string may not be built from a null pointer.
    std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    void SetUp() override
    {
        start("C=c;D=d;E=e", "e/work");
        dir("d/sb/sbtalker");
        dir("e/sb");
        ::setenv("PATH", (host("bin").string() + ":" + saved_path).c_str(), 1);
        ::unsetenv("COMSPEC");
    }
    void TearDown() override { ::setenv("PATH", saved_path.c_str(), 1); }

    // A program that logs its working directory, its own host path and its arguments, a line each.
    void logger(const std::string& relative)
    {
        // printf reuses its format until the arguments run out, so one '%s\n' writes a line for
        // each. "tool a b" therefore logs four lines: working directory, script path, a and b.
        // ">>" keeps the lines of an earlier run if log was not called in between.
        program(relative, "printf '%s\\n' \"$(pwd)\" \"$0\" \"$@\" >> '" + host("log").string() + "'\n");
    }
    void program(const std::string& relative, const std::string& body)
    {
        file(relative, "#!/bin/sh\n" + body);
        // Without the execute bit the script could not be started, which the noexec case below
        // relies on by calling file alone.
        fs::permissions(host(relative), fs::perms::owner_all);
    }
    std::vector<std::string> log()
    {
        // When no program has run there is no log file: the stream fails to open, the loop is
        // skipped, the removal does nothing, and the result is an empty list.
        std::vector<std::string> lines;
        std::ifstream in(host("log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        fs::remove(host("log"));
        return lines;
    }
    // What run_command writes to standard output.
    std::string output_of(const std::string& line, int& status)
    {
        // Text already waiting in stdio's buffer must leave before descriptor 1 is redirected, or
        // it would be captured too.
        std::fflush(stdout);
        int saved = ::dup(1);
        int out = ::open(host("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::close(out);
        status = run_command(line);
        // Flushed again while descriptor 1 still points to the file. Later, the captured text
        // would go to the real output instead.
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        return read(host("out"));
    }
};

std::string cwd_text()
{
    std::string path;
    get_cwd(path);
    return path;
}

TEST_F(Command, DriveAndDirectoryCommandsActOnThisProgram)
{
    // The cases depend on their order, as each starts where the one before it ended. "cd E:\SB" is
    // given while D: is current, so only the later "e:" shows its effect, and "D:" then returns to
    // the directory D: had kept.
    struct Case {
        const char* line;
        int status;
        const char* cwd; // afterwards
    } cases[] = {
        {"D:", 0, "D:\\"},
        {"cd \\SB", 0, "D:\\SB"},
        {"CD SBTALKER", 0, "D:\\SB\\SBTALKER"},
        {"cd..", 0, "D:\\SB"},
        {"cd\\", 0, "D:\\"},
        {"chdir sb\\sbtalker", 0, "D:\\SB\\SBTALKER"},
        {"cd E:\\SB", 0, "D:\\SB\\SBTALKER"}, // another drive's directory; the drive stays
        {"e:", 0, "E:\\SB"},
        {"  D:  ", 0, "D:\\SB\\SBTALKER"},
        {"cd \"\\SB\"", 0, "D:\\SB"},
        {"cd nowhere", 1, "D:\\SB"},
        {"cdrom", -1, "D:\\SB"},  // not "cd": a program, and there is none
        {"A:", 1, "D:\\SB"},      // no diskette: the drive stays as it was
        {"Q:", 1, "D:\\SB"},
        {"", 0, "D:\\SB"},
        {"   ", 0, "D:\\SB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run_command(c.line), c.status);
        EXPECT_EQ(cwd_text(), c.cwd);
        // A status of -1 means that no program could be started, and errno then holds the reason.
        // A drive or directory command that fails gives 1 and still leaves errno at 0.
        if (c.status >= 0) {
            EXPECT_EQ(errno, 0);
        }
    }
    EXPECT_EQ(fs::current_path(), host("d/sb"));
}

TEST_F(Command, CdAlonePrintsTheDirectory)
{
    // Starts at a value other than the expected one, so the 0 has to come from run_command.
    int status = -1;
    EXPECT_EQ(output_of("cd", status), "E:\\WORK\n");
    EXPECT_EQ(status, 0);
    run_command("cd D:\\SB");
    // E: is still current here. "cd d:" only asks for D:'s directory, while "cd \" below changes
    // E:'s and prints nothing.
    EXPECT_EQ(output_of("cd d:", status), "D:\\SB\n");
    EXPECT_EQ(output_of("cd \\", status), "");
}

TEST_F(Command, ProgramsAreFoundAndRunDirectly)
{
    logger("e/work/tool");
    logger("e/work/sub/tool2");
    logger("e/work/shadow");
    logger("bin/shadow");
    logger("bin/onpath");
    dir("e/work/onpath2"); // a directory of that name is passed over...
    logger("bin/onpath2"); // ...for the program on PATH
    const std::string work = host("e/work").string();
    const std::string tool = host("e/work/tool").string(), tool2 = host("e/work/sub/tool2").string();
    // In the quoting cases, quotes may open in the middle of a word, so x"y z" is the single word
    // xy z. Inside quotes a doubled quote stands for one: "say ""hi""" opens, takes two literal
    // quotes round hi, and closes with the last.
    struct Case {
        const char* line;
        std::vector<std::string> log;
    } cases[] = {
        {"tool a b", {work, tool, "a", "b"}},
        {"TOOL", {work, tool}},
        {"sub\\tool2 x", {work, tool2, "x"}},
        {"E:\\WORK\\SUB\\TOOL2", {work, tool2}},
        {"shadow", {work, host("e/work/shadow").string()}}, // the current directory comes first
        {"onpath 1", {work, host("bin/onpath").string(), "1"}},
        {"onpath2", {work, host("bin/onpath2").string()}},
        {"tool \"a b\" \"\" 'c' x\"y z\"", {work, tool, "a b", "", "'c'", "xy z"}},
        {"tool \"say \"\"hi\"\"\"", {work, tool, "say \"hi\""}},
        {"\ttool\t tab ", {work, tool, "tab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run_command(c.line), 0);
        EXPECT_EQ(errno, 0);
        EXPECT_EQ(log(), c.log);
    }
    // The child starts in the current DOS directory.
    run_command("cd \\SB");
    EXPECT_EQ(run_command("E:\\WORK\\TOOL"), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{host("e/sb").string(), tool}));
}

TEST_F(Command, NoCharacterMakesAnotherCommand)
{
    logger("e/work/tool");
    logger("bin/touch"); // were anything run by a shell, it would log here too
    const char* line = "tool $(touch a) `touch b` ; touch c | touch d && touch e > f & 'g' \\h";
    EXPECT_EQ(run_command(line), 0);
    // Words part at blanks alone, so "$(touch a)" arrives as the two arguments "$(touch" and "a)".
    EXPECT_EQ(log(), (std::vector<std::string>{host("e/work").string(), host("e/work/tool").string(), "$(touch", "a)", "`touch", "b`", ";",
                                               "touch", "c", "|", "touch", "d", "&&", "touch", "e", ">", "f", "&",
                                               "'g'", "\\h"}));
    // The log shows any run of the planted touch; this catches what it would miss, such as a
    // redirection that creates f.
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) EXPECT_FALSE(fs::exists(host("e/work") / name)) << name;
}

TEST_F(Command, StatusesAndErrors)
{
    program("e/work/fail", "exit \"$1\"\n");
    // $$ is the script's own process, so it dies by SIGTERM. That is reported as 128 + 15 = 143,
    // in the way shells do.
    program("e/work/killed", "kill -TERM $$\n");
    file("e/work/noexec", "#!/bin/sh\nexit 0\n");
    // Executable, but without a "#!" line, so the system refuses it with ENOEXEC.
    file("e/work/junk", "just some words\n");
    fs::permissions(host("e/work/junk"), fs::perms::owner_all);
    struct Case {
        const char* line;
        int status;
        int error;
    } cases[] = {
        {"fail 0", 0, 0},
        {"fail 3", 3, 0},
        {"fail 255", 255, 0},
        {"killed", 128 + SIGTERM, 0},
        {"nosuch", -1, ENOENT},
        {"C:\\NOSUCH\\PROGRAM", -1, ENOENT},
        {"noexec", -1, EACCES},
        {"junk", -1, ENOEXEC}, // no shell steps in to read it
        {"sb", -1, ENOENT},    // a directory is no program
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A leftover value that no case expects: a 0 afterwards proves that run_command clears
        // errno itself.
        errno = 12345;
        EXPECT_EQ(run_command(c.line), c.status);
        EXPECT_EQ(errno, c.error);
    }
}

TEST_F(Command, ErrorTexts)
{
    struct Case {
        int error;
        const char* text;
    } cases[] = {
        {ENOENT, "No such file or directory"}, {E2BIG, "Arg list too long"}, {ENOEXEC, "Exec format error"},
        {ENOMEM, "Not enough core"},           {EACCES, "Permission denied"}, {EIO, "Input/output error"},
    };
    // The wording is fixed and not the host's own: glibc, for one, says "Argument list too long"
    // for E2BIG.
    for (const Case& c : cases) EXPECT_EQ(run_time_error_text(c.error), c.text);
}

TEST_F(Command, CommandStartsTheUsersShell)
{
    logger("bin/myshell");
    logger("e/work/comspec");
    std::string saved_shell = std::getenv("SHELL") ? std::getenv("SHELL") : "";

    ::setenv("COMSPEC", host("e/work/comspec").c_str(), 1);
    ::setenv("SHELL", "myshell", 1);
    // Both variables are set, so this also shows that COMSPEC is preferred to SHELL.
    EXPECT_EQ(run_command("command"), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{host("e/work").string(), host("e/work/comspec").string()}));

    ::setenv("COMSPEC", "", 1); // empty counts as unset
    EXPECT_EQ(run_command("COMMAND /x"), 0);
    EXPECT_EQ(log(), (std::vector<std::string>{host("e/work").string(), host("bin/myshell").string(), "/x"}));

    ::unsetenv("SHELL");
    // With neither variable left, the quotes keep "exit 7" as one argument, which -c needs.
    EXPECT_EQ(run_command("command -c \"exit 7\""), 7); // /bin/sh

    ::setenv("COMSPEC", "C:\\COMMAND.COM", 1);
    // A COMSPEC that is set but names no host file is an error. There is no falling back to
    // /bin/sh.
    EXPECT_EQ(run_command("command"), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(run_time_error_text(errno), "No such file or directory");
    ::setenv("SHELL", saved_shell.c_str(), 1);
}

int interrupts = 0;
void count_interrupt(int) { ++interrupts; }

TEST_F(Command, ThisProgramIgnoresInterruptsWhileAChildRuns)
{
    // The script is started directly, so $PPID is this test process. The sleep keeps the child
    // alive while both signals arrive, and 5 shows that its status still comes through.
    program("e/work/interrupter", "kill -INT $PPID; kill -QUIT $PPID; sleep 0.1; exit 5\n");
    struct sigaction mine{}, old{};
    mine.sa_handler = count_interrupt;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(::sigaction(SIGINT, &mine, &old), 0);
    interrupts = 0;
    EXPECT_EQ(run_command("interrupter"), 5); // and this process is still here
    // Zero means the signal was ignored during the run, not merely survived because the handler
    // caught it.
    EXPECT_EQ(interrupts, 0);
    struct sigaction now{};
    ::sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, count_interrupt); // put back afterwards
    ::raise(SIGINT);
    // raise returns only after the handler has run, so the count can be read at once.
    EXPECT_EQ(interrupts, 1);
    ::sigaction(SIGINT, &old, nullptr);
}

TEST(CommandWords, SplitAndQuote)
{
    // An empty pair of quotes is one empty word, while an empty line has no words. In a\"b the
    // backslash stays and the quote opens a quoted part that the end of the line closes, giving
    // a\b.
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"say E:\\WORK\\greet.txt", {"say", "E:\\WORK\\greet.txt"}},
        {"  a   b  ", {"a", "b"}},
        {"\"a b\"c d", {"a bc", "d"}},
        {"\"\"", {""}},
        {"\"a \"\"quoted\"\" word\"", {"a \"quoted\" word"}},
        {"\"unterminated word", {"unterminated word"}},
        {"a\\\"b", {"a\\b"}}, // no backslash escapes: DOS paths keep their "\"
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_command_line(c.line), c.words) << c.line;

    // Splitting must undo quoting for every word here. The one ending in a backslash is delicate,
    // since its closing quote must still count as a quote.
    for (std::string word : {"plain", "", "a b", "x\"y", "\"", "E:\\A B\\", "tab\there", ";|&$()'"}) {
        std::string quoted = quote_command_word(word);
        EXPECT_EQ(split_command_line("say " + quoted), (std::vector<std::string>{"say", word})) << quoted;
    }
    EXPECT_EQ(quote_command_word("E:\\WORK\\greet.txt"), "E:\\WORK\\greet.txt");
    EXPECT_EQ(quote_command_word("a b"), "\"a b\"");
}

} // namespace
