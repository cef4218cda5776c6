// The speech utility: loads the speech driver, has it speak the text file, unloads it, and
// restores the starting drive and directory. Every step is a command line for the command
// interpreter; a drive change or "cd" made there stays in effect for the steps after it.
#include "hello/hello.h"

#include "pc/dos/command.h"
#include "pc/dos/drives.h"
#include "pc/dos/paths.h"

#include <cstddef>
#include <string_view>

namespace {

constexpr std::size_t MAX_FILE_NAME = 12; // a DOS name and extension: 8.3
constexpr std::size_t MAX_SOUND = 127;

bool ends_with_separator(const std::string& text)
{
    return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

int run(const std::string& command, std::FILE* out)
{
    std::fflush(out); // what was said so far comes before what the command says
    return pc::dos::run_command(command);
}

} // namespace

int hello_main(const std::vector<std::string>& arguments, const char* const* environment, std::FILE* out)
{
    std::fputs("\nSONATRIX Speech Utility program version 1.0", out);
    std::fputs("\nCopyright (C) the voxbench authors, free software under the GPL version 3 or later\n", out);
    if (arguments.empty()) {
        std::fputs("\nMust pass a text file name, ie: hello greet.txt\n", out);
        return 0;
    }

    // The text file: its drive, its directory without a trailing "\" and "\" + its name.
    const std::string& argument = arguments[0];
    pc::dos::PathParts text = pc::dos::split_path(argument);
    // A name in the root of the current drive (\greet.txt) keeps to that root.
    bool rooted = text.dir == "\\" || text.dir == "/";
    if (ends_with_separator(text.dir)) text.dir.pop_back();
    bool has_place = !text.drive.empty() || !text.dir.empty() || rooted;
    if (has_place ? text.name.empty() : argument.empty()) {
        std::fputs("\nMust specify a proper file name\n", out);
        return 0;
    }
    std::string file_part = "\\" + (has_place ? text.name + text.ext : argument);
    if (file_part.size() - 1 > MAX_FILE_NAME) {
        std::fputs("\nThe file name must fit in 8.3 characters (name, dot, extension)\n", out);
        return 0;
    }

    // Where we start: the current drive and its directory ("" for the root).
    std::string starting_drive = std::string(1, static_cast<char>('A' + pc::dos::get_current_drive())) + ":";
    std::string starting_dir;
    pc::dos::get_current_directory(pc::dos::CURRENT_DRIVE, starting_dir);
    if (!starting_dir.empty()) starting_dir = "\\" + starting_dir;

    std::string sound_dir;
    for (const char* const* entry = environment; entry && *entry; ++entry) {
        std::string_view variable = *entry;
        if (variable.starts_with("SOUND=")) sound_dir = variable.substr(6);
    }
    if (sound_dir.empty()) {
        std::fputs("\nenvironment variable SOUND must be set to run hello.exe\n", out);
        return 0;
    }
    if (sound_dir.size() > MAX_SOUND) {
        std::fputs("\nenvironment variable SOUND is too long: at most 127 characters\n", out);
        return 0;
    }

    std::string text_dir = has_place ? text.dir : starting_dir;
    std::string text_drive = text.drive.empty() ? starting_drive : text.drive;

    std::string sound_drive = pc::dos::split_path(sound_dir).drive;
    if (!sound_drive.empty()) {
        sound_dir.erase(0, 2);
        run(sound_drive, out);
    }
    if (run("cd " + sound_dir, out) == 0 && run("cd sbtalker", out) == 0) {
        run("sbtalker /dBLASTER", out);
        std::string speech_path = text_drive;
        if (!text_dir.empty() && text_dir[0] != '\\' && text_dir[0] != '/') speech_path += "\\";
        speech_path += text_dir + file_part;
        std::string command = "say " + pc::dos::quote_command_word(speech_path);
        std::fprintf(out, "\n%s\n", command.c_str());
        run(command, out);
        run("remove", out);
    }
    if (!sound_drive.empty()) run(starting_drive, out);
    pc::dos::change_directory(starting_dir.empty() ? "\\" : starting_dir);
    std::fflush(out);
    return 0;
}
