/*
 * Builds what a known Unix shell needs to accept EXIT in capitals, and removes it again.
 * teach_exit chooses by the program's file name: fish takes the definition as an argument, while
 * the others get start-up files in a fresh private folder, reached through an argument or the
 * environment. The caller starts the shell with the returned setup and passes the same setup to
 * remove_shell_setup after the shell has ended, since the shell reads those files while it starts.
 */
#include "pc/dos/shell_exit.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace pc::dos::detail {

namespace {

namespace fs = std::filesystem;

// A folder only this user can read, for the shell's start-up files.
std::string private_folder()
{
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so pattern holds the real folder name once the call
    // succeeds. An unset or empty TMPDIR means /tmp.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/voxbench-shell-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

bool write_file(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::string environment_value(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

ShellSetup teach_exit(const std::string& program)
{
    ShellSetup setup;
    // Only the last part of the path counts: "/usr/bin/zsh" gives "zsh".
    const std::string kind = fs::path(program).filename().string();

    if (kind == "fish") {
        setup.arguments = {"--init-command", "function EXIT; exit $argv; end"};
        return setup;
    }
    const bool bash = kind == "bash";
    const bool zsh = kind == "zsh";
    const bool posix_sh = kind == "sh" || kind == "dash" || kind == "ash" || kind == "ksh" || kind == "mksh";
    if (!bash && !zsh && !posix_sh)
        return setup;

    setup.folder = private_folder();
    // Without a folder the setup stays empty and the shell simply starts without the alias.
    if (setup.folder.empty())
        return setup;
    // The user's own start-up file is read first; its path travels in the environment, so no
    // quoting of it is ever needed.
    if (bash) {
        const std::string rc = setup.folder + "/bashrc";
        write_file(rc, "if [ -f ~/.bashrc ]; then . ~/.bashrc; fi\nalias EXIT=exit\n");
        // --rcfile makes bash read this file in place of ~/.bashrc, which is why the file sources
        // that one itself.
        setup.arguments = {"--rcfile", rc};
    } else if (zsh) {
        const std::string user_dir = environment_value("ZDOTDIR").empty() ? environment_value("HOME")
                                                                         : environment_value("ZDOTDIR");
        // zsh looks for its start-up files in ZDOTDIR, so the user's own folder has to travel
        // under a second name. Both files below read it from there, and .zshrc sets ZDOTDIR back
        // before it reads the user's file.
        setup.environment = {"ZDOTDIR=" + setup.folder, "VOXBENCH_USER_ZDOTDIR=" + user_dir};
        write_file(setup.folder + "/.zshenv",
                   "if [ -f \"$VOXBENCH_USER_ZDOTDIR/.zshenv\" ]; then . \"$VOXBENCH_USER_ZDOTDIR/.zshenv\"; fi\n");
        write_file(setup.folder + "/.zshrc",
                   "ZDOTDIR=\"$VOXBENCH_USER_ZDOTDIR\"\n"
                   "if [ -f \"$ZDOTDIR/.zshrc\" ]; then . \"$ZDOTDIR/.zshrc\"; fi\nalias EXIT=exit\n");
    } else {
        const std::string rc = setup.folder + "/shrc";
        setup.environment = {"ENV=" + rc, "VOXBENCH_USER_ENV=" + environment_value("ENV")};
        write_file(rc, "if [ -n \"$VOXBENCH_USER_ENV\" ] && [ -r \"$VOXBENCH_USER_ENV\" ]; then . \"$VOXBENCH_USER_ENV\"; fi\n"
                       "alias EXIT=exit\n");
    }
    return setup;
}

void remove_shell_setup(const ShellSetup& setup)
{
    if (setup.folder.empty())
        return;
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing; the result is
    // ignored, so cleaning up is best effort.
    fs::remove_all(setup.folder, ec);
}

} // namespace pc::dos::detail
