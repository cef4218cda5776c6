// The command interpreter: drive and directory changes in this program, everything else a
// child process started directly, never through a shell.
#include "pc/dos/command.h"
#include "pc/dos/shell_exit.h"

#include "pc/dos/drives.h"
#include "pc/dos/internal.h"
#include "pc/dos/paths.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pc::dos {

namespace {

// Takes one command line, trims it and tries it in a fixed order: a drive letter with a colon,
// then cd or chdir, then the word command, and last a program to find and spawn. The first two act
// on the drive table and come back as 0 or 1 with errno cleared. The other two split the line into
// words, turn the first into a host path and pass both to run_child, which blocks until the child
// ends. Failures to find or start a program come back as -1 with errno set.
constexpr std::string_view BLANKS = " \t\r\n";

std::string_view trim(std::string_view text)
{
    std::size_t first = text.find_first_not_of(BLANKS);
    // Text made only of blanks ends here; going on would call substr with npos, which throws
    // std::out_of_range.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The argument of an internal command ("cd", "cd\SB", "cd..", "chdir SB"), if line is one.
std::optional<std::string_view> argument_of(std::string_view line, std::string_view command)
{
    if (line.size() < command.size() || !detail::same_letters(line.substr(0, command.size()), command))
        return std::nullopt;
    std::string_view rest = line.substr(command.size());
    // The character after the name decides: "cd\SB" and "cd.." are the command, while "cdplay" is
    // left to be looked up as a program. That character stays in the argument, so "cd.." yields
    // "..".
    if (!rest.empty() && std::string_view(" \t\\/.").find(rest[0]) == std::string_view::npos) return std::nullopt;
    return trim(rest);
}

void print_line(const std::string& text)
{
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int change_drive(char letter)
{
    // Clearing bit 0x20 folds an ASCII letter to upper case: 'd' (0x64) becomes 'D' (0x44), and
    // minus 'A' gives 3. This holds for letters only, which run_command has checked.
    int drive = (letter & ~0x20) - 'A';
    DiskSpace space;
    // The free-space call serves as the test because select_drive also accepts a drive that is not
    // ready, and its answer is the drive count either way.
    if (get_free_space(drive, space) < 0) return 1; // no such drive, or it cannot be read
    select_drive(drive);
    return 0;
}

int change_directory_command(std::string_view argument)
{
    // The size test keeps a lone quote from counting as both ends. An argument of two quotes
    // becomes empty and prints the directory, as a plain cd does.
    if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
        argument = argument.substr(1, argument.size() - 2);
    // A drive alone asks for its directory and changes nothing: "cd d:" looks up drive 3 and
    // prints a line such as D:\WORK, and the current drive stays current.
    if (argument.empty() || (argument.size() == 2 && argument[1] == ':' && is_letter(argument[0]))) {
        int drive = argument.empty() ? get_current_drive() : (argument[0] & ~0x20) - 'A';
        std::string dir;
        if (get_current_directory(drive, dir) < 0) return 1;
        print_line(std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir);
        return 0;
    }
    return change_directory(argument) < 0 ? 1 : 0;
}

// 0 when path is a program we may start; else the errno value that says why not.
int runnable(const std::string& path)
{
    struct stat st{};
    // Every stat failure counts as not found, whatever its own errno, and so does a directory,
    // which lets a search walk past it.
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return ENOENT;
    return S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0 ? 0 : EACCES;
}

// Finds the program a command's first word names; answers 0 or an errno value.
int find_program(const std::string& word, bool dos_names, std::string& program)
{
    // A word with a separator is a path and is not searched for. With dos_names "\" and ":" count
    // too and host_path translates the word; otherwise it is a host path already, as for the
    // interpreter.
    if (word.find_first_of(dos_names ? "\\/:" : "/") != std::string::npos) {
        program = word;
        if (dos_names && host_path(word, program) < 0) return ENOENT;
        return runnable(program);
    }
    int error = ENOENT;
    detail::DriveState current;
    if (dos_names && detail::drive_state(CURRENT_DRIVE, current) && !current.root.empty()) {
        std::string dir = detail::join_host(current.root, current.cwd);
        std::string name = detail::find_host_name(dir, word);
        if (!name.empty()) {
            program = detail::join_host(dir, {name});
            // The result stays in error, so a file here that cannot be executed still answers
            // EACCES when PATH offers nothing runnable.
            if ((error = runnable(program)) == 0) return 0;
        }
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        std::string_view folder = folders.substr(0, folders.find(':'));
        // Drops the folder and its colon. The last folder has no colon, so "/bin" would ask for 5
        // characters out of 4; min keeps remove_prefix within the view.
        folders.remove_prefix(std::min(folder.size() + 1, folders.size()));
        // Without this, an empty entry would make "/" plus the word, a file in the host's root
        // folder.
        if (folder.empty()) continue;
        program = std::string(folder) + "/" + word;
        int why = runnable(program);
        if (why == 0) return 0;
        // EACCES outlasts later misses: a program that exists but may not run is the more useful
        // answer than not found.
        if (why == EACCES) error = EACCES;
    }
    return error;
}

std::mutex child_mutex; // one child at a time: the signal set-up around it is process-wide

// Starts program with the words as its arguments in the current DOS directory and waits.
// The environment with the entries of extra (NAME=value) in place of those of the same name.
std::vector<std::string> environment_with(const std::vector<std::string>& extra)
{
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        // The "=" belongs to the compared name, so "PATH=" does not match "PATHS=". An entry
        // without "=" gives an empty name, because npos + 1 wraps to 0.
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced = replaced || std::string_view(x).substr(0, x.find('=') + 1) == name;
        if (!replaced)
            entries.emplace_back(entry);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

int run_child(const std::string& program, const std::vector<std::string>& words,
              const std::vector<std::string>& extra_environment = {})
{
    // Held until the child has ended and the signals are restored, so a second caller waits for
    // the whole run of the first child.
    std::lock_guard lock(child_mutex);
    std::vector<char*> argv;
    // The pointers borrow the strings in words, which must stay unchanged until the spawn;
    // posix_spawn does not write to them.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);

    struct sigaction ignore{}, old_interrupt{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_interrupt);
    ::sigaction(SIGQUIT, &ignore, &old_quit);
    sigset_t child_signal, old_mask;
    sigemptyset(&child_signal);
    // Blocking SIGCHLD in this thread keeps a handler from running here and collecting the child's
    // status before waitpid does.
    sigaddset(&child_signal, SIGCHLD);
    ::pthread_sigmask(SIG_BLOCK, &child_signal, &old_mask);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so without this reset the child would inherit
    // SIG_IGN and Ctrl-C would not end it.
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The signal mask also survives exec; the child gets the one from before SIGCHLD was blocked.
    posix_spawnattr_setsigmask(&attributes, &old_mask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    detail::DriveState current;
    // Changes the folder in the child only. A drive that is not mapped has an empty root, and the
    // child then starts in this process's working directory.
    if (detail::drive_state(CURRENT_DRIVE, current) && !current.root.empty())
        posix_spawn_file_actions_addchdir_np(&actions, detail::join_host(current.root, current.cwd).c_str());

    std::vector<std::string> environment;
    std::vector<char*> envp;
    char** child_environment = environ;
    if (!extra_environment.empty()) {
        environment = environment_with(extra_environment);
        // These pointers lead into environment, so that vector must not change between here and
        // the spawn.
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        child_environment = envp.data();
    }

    pid_t child = 0;
    int status = 0;
    int error = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), child_environment);
    // A wait broken off by a signal leaves error at 0 and is tried again; any other failure ends
    // the loop. After a failed spawn there is no child to wait for.
    while (error == 0 && ::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) error = errno;

    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::sigaction(SIGINT, &old_interrupt, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

    // Tested only after the clean-up, so signals and mask are restored on failure too. The local
    // copy also survives whatever those calls do to errno.
    if (error) {
        errno = error;
        return -1;
    }
    errno = 0;
    // An exit status of 3 answers 3; a child ended by SIGINT (2) answers 130.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int internal_command(int status)
{
    // The caller works out status before this runs, so errno left over from the drive or directory
    // calls is wiped.
    errno = 0;
    return status;
}

} // namespace

std::vector<std::string> split_command_line(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    // in_word is kept apart from word so that a pair of quotes with nothing inside still yields an
    // empty word.
    bool in_word = false, quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c != '"') {
                word += c;
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                // A doubled quote is one character and the stretch goes on: "a""b" in quotes reads
                // as a"b, and the skipped index keeps the second quote from closing it.
                word += '"';
                ++i;
            } else {
                quoted = false;
            }
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
        } else {
            in_word = true;
            if (c == '"')
                quoted = true;
            else
                word += c;
        }
    }
    // A quote left open runs to the end of the line, and what it gathered, blanks included,
    // becomes the last word.
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::string quote_command_word(std::string_view word)
{
    // An empty word has to be quoted, or it would vanish when the line is split again.
    if (!word.empty() && word.find_first_of(" \t\"") == std::string_view::npos) return std::string(word);
    std::string quoted = "\"";
    for (char c : word) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

int run_command(std::string_view command_line)
{
    std::string_view line = trim(command_line);
    if (line.empty()) return internal_command(0);
    if (line.size() == 2 && line[1] == ':' && is_letter(line[0])) return internal_command(change_drive(line[0]));
    for (std::string_view name : {"cd", "chdir"})
        if (auto argument = argument_of(line, name)) return internal_command(change_directory_command(*argument));

    std::vector<std::string> words = split_command_line(line);
    std::string program;
    int error;
    // words[0] exists: the trimmed line starts with a character that is no blank, which always
    // opens a word.
    if (detail::same_letters(words[0], "command")) {
        const char* comspec = std::getenv("COMSPEC");
        const char* shell = std::getenv("SHELL");
        // A variable that is set but empty counts as unset, so the choice falls through to the
        // next one.
        std::string interpreter = comspec && *comspec ? comspec : shell && *shell ? shell : "/bin/sh";
        error = find_program(interpreter, false, program);
        words[0] = interpreter;
        if (!error && words.size() == 1) { // the interactive interpreter: EXIT ends it
            const detail::ShellSetup setup = detail::teach_exit(program);
            words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
            const int status = run_child(program, words, setup.environment);
            // The clean-up may change errno, which the caller reads together with the status.
            const int saved_errno = errno;
            detail::remove_shell_setup(setup);
            errno = saved_errno;
            return status;
        }
    } else {
        error = find_program(words[0], true, program);
    }
    if (error) {
        errno = error;
        return -1;
    }
    return run_child(program, words);
}

std::string run_time_error_text(int error)
{
    switch (error) {
    case ENOENT: return "No such file or directory";
    case E2BIG: return "Arg list too long";
    case ENOEXEC: return "Exec format error";
    case ENOMEM: return "Not enough core";
    case EACCES: return "Permission denied";
    default: return std::strerror(error);
    }
}

} // namespace pc::dos
