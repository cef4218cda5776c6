/*
 * Turns a typed name into a full one by its first characters: a drive with a separator, a drive
 * alone, a leading separator or none of these. Only the drive-alone case asks DOS for a directory.
 */
#include "app/typed_name.h"

#include "pc/dos/dos.h"

namespace {

bool is_separator(char c)
{
    return c == '\\' || c == '/';
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool names_drive(std::string_view text)
{
    return text.size() >= 2 && text[1] == ':' && upper(text[0]) >= 'A' && upper(text[0]) <= 'Z';
}

// "D:\SUB" for a drive and its directory below the root ("" for the root itself).
std::string drive_path(char letter, const std::string& dir)
{
    return std::string(1, letter) + ":\\" + dir;
}

std::string joined(std::string dir, std::string_view name)
{
    if (!dir.empty() && !is_separator(dir.back()) && dir.back() != ':')
        dir += '\\';
    return dir + std::string(name);
}

} // namespace

std::string complete_name(std::string_view typed, std::string_view dir)
{
    if (names_drive(typed)) {
        const char letter = upper(typed[0]);
        const std::string_view rest = typed.substr(2);
        if (!rest.empty() && is_separator(rest.front()))
            return std::string(1, letter) + ":" + std::string(rest);
        std::string current;
        // When the drive's current directory cannot be had, D:X is kept in that form.
        if (pc::dos::get_current_directory(letter - 'A', current) < 0)
            return std::string(1, letter) + ":" + std::string(rest);
        return joined(drive_path(letter, current), rest);
    }
    if (!typed.empty() && is_separator(typed.front()))
        return (names_drive(dir) ? std::string(1, upper(dir[0])) + ":" : std::string()) + std::string(typed);
    return joined(std::string(dir), typed);
}

bool has_extension(std::string_view path)
{
    return !pc::dos::split_path(path).ext.empty();
}

