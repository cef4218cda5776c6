/*
 * Keeps a directory, a pattern, two lists and a field in step. A typed pattern or a chosen
 * directory is split by take_typed_pattern into the two strings, and refresh_listed_files then
 * fills the lists from them and stores the full directory name. Filling moves the current
 * directory, so open_listed_files must run first to note where close_listed_files returns to.
 */
#include "app/listed_files.h"

#include <cctype>
#include <cstddef>
#include <string_view>

#include "app/entry_text.h"
#include "app/typed_name.h"
#include "controls/file_lister.h"
#include "controls/message_box.h"
#include "pc/dos/dos.h"
#include "ui/dialog.h"

namespace {

constexpr std::uint16_t SEARCH_FILES = 0;
constexpr std::uint16_t SEARCH_DIRECTORIES_AND_DRIVES = 0xC010;
// The longest pattern a DOS name search takes: eight characters, a dot and three.
constexpr std::size_t longest_pattern = 12;
constexpr std::int16_t picked_text_size = 80;

std::string current_directory()
{
    std::string cwd;
    return pc::dos::get_cwd(cwd) >= 0 ? cwd : std::string();
}

bool names_drive(std::string_view text)
{
    return text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]));
}

} // namespace

void open_listed_files(std::int16_t index, ListedFiles& lists)
{
    lists.start_dir = current_directory();
    refresh_listed_files(index, lists);
}

void return_to_start(const std::string& start_dir)
{
    if (names_drive(start_dir)) {
        // For "D:\VOC" the command is "D:", and only then is the directory changed. A text without
        // a drive letter does nothing.
        pc::dos::run_command(start_dir.substr(0, 2));
        pc::dos::change_directory(start_dir);
    }
}

void close_listed_files(ListedFiles& lists)
{
    // Read before return_to_start, which changes the current directory.
    lists.dir = current_directory();
    return_to_start(lists.start_dir);
    lists.start_dir.clear();
}

bool take_field(std::int16_t index, ListedFiles& lists, std::string& name)
{
    char buffer[128];
    get_control_text(lists.field, buffer, sizeof buffer);
    entry_text = buffer;
    if (pc::dos::has_wildcards(entry_text)) {
        take_typed_pattern(index, lists, entry_text);
        return false;
    }
    if (entry_text.empty()) {
        message_box(index, "No filename specified.", nullptr, BUTTONS_OK);
        return false;
    }
    // Opened only to learn whether the file can be read; 0 is a valid handle, so failure is a
    // negative one.
    const int handle = pc::dos::open_file(entry_text, pc::dos::ACCESS_READ);
    if (handle < 0) {
        message_box(index, "File not found", nullptr, BUTTONS_OK);
        return false;
    }
    pc::dos::close_file(handle);
    name = full_file_name(entry_text);
    return true;
}

void refresh_listed_files(std::int16_t index, ListedFiles& lists)
{
    // An empty directory leaves the bare pattern; "C:\VOC" becomes "C:\VOC\*.voc", and "C:\" gets
    // no second backslash.
    std::string path = lists.dir;
    if (!path.empty() && path.back() != '\\')
        path += '\\';
    path += lists.pattern;
    fill_file_list(index, path, lists.file_list, lists.dir_label, SEARCH_FILES);
    std::string all = "*.*";
    fill_file_list(index, all, lists.dir_list, lists.dir_label, SEARCH_DIRECTORIES_AND_DRIVES);
    set_control_text(lists.field, lists.pattern.c_str());
    // When the current directory can't be read, the previous text stays.
    if (std::string cwd = current_directory(); !cwd.empty())
        lists.dir = cwd;
}

namespace {

std::string selection_text(const ListedFiles& lists, std::int16_t list_id)
{
    char picked[picked_text_size] = "";
    get_control_text(list_id, picked, picked_text_size);
    std::string text = picked;
    if (text.empty())
        return text;
    // The letter stands at index 2: "[-A-]" becomes "A:", and for the directory list the pattern
    // *.voc then makes it "A:\*.voc".
    if (text.size() >= 3 && text[0] == '[')
        text = std::string(1, text[2]) + ":";
    if (list_id == lists.dir_list)
        text += "\\" + lists.pattern;
    return text;
}

} // namespace

void selection_to_field(const ListedFiles& lists, std::int16_t list_id)
{
    set_control_text(lists.field, selection_text(lists, list_id).c_str());
}

void enter_directory(std::int16_t index, ListedFiles& lists)
{
    const std::string text = selection_text(lists, lists.dir_list);
    if (!text.empty())
        take_typed_pattern(index, lists, text);
}

void take_typed_pattern(std::int16_t index, ListedFiles& lists, const std::string& typed)
{
    // "VOICES\*.voc" splits into "VOICES\" and "*.voc", while "*.wav" has no cut and keeps the
    // directory.
    const std::size_t cut = typed.find_last_of(":\\");
    const std::string pattern = cut == std::string::npos ? typed : typed.substr(cut + 1);
    // Checked before either string changes, so a refused pattern leaves the lists as they were.
    if (pattern.size() > longest_pattern) {
        message_box(index, "File pattern too long", nullptr, BUTTONS_OK);
        return;
    }
    lists.pattern = pattern;
    if (cut != std::string::npos)
        lists.dir = typed.substr(0, cut + 1);
    refresh_listed_files(index, lists);
}

std::string full_file_name(const std::string& typed)
{
    const std::string cwd = current_directory();
    return cwd.empty() ? typed : complete_name(typed, cwd);
}
