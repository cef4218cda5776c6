#include "app/open_file_dialog.h"

#include <cstddef>
#include <new>

#include "app/entry_text.h"
#include "app/listed_files.h"
#include "app/typed_name.h"
#include "controls/buttons.h"
#include "controls/entry_field.h"
#include "controls/file_lister.h"
#include "controls/list_box.h"
#include "controls/message_box.h"
#include "controls/scroll_bar.h"
#include "pc/dos/dos.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

std::string open_pattern = "*.voc";
std::string open_dir;
std::string default_extension = ".voc";
std::string open_start_dir;

namespace {

constexpr std::size_t pattern_limit = 12;
constexpr std::int16_t picked_text_size = 80;
constexpr std::int16_t name_text_size = 128;
constexpr std::uint16_t directories_and_drives = 0xC010;
constexpr std::int16_t out_of_memory = -18;

EntryField name_field = make_entry_field({2, 3, 35, 3, 0x30, 0x3E}, OPEN_NAME_ID, "Name");

ListBox file_list = make_list_box({2, 5, 16, 14, 0x30, 0x0E}, OPEN_FILE_LIST_ID, 1);

ScrollBar file_bar = make_scroll_bar({17, 5, 17, 14, 0x30, 0x0E}, 8);

ListBox dir_list = make_list_box({20, 8, 34, 14, 0x30, 0x0E}, OPEN_DIR_LIST_ID, 1);

ScrollBar dir_bar = make_scroll_bar({35, 8, 35, 14, 0x30, 0x0E}, 10);

PushButton cancel_button = make_push_button(Rect{27, 1, 34, 1, 0x30, 0x3E}, OPEN_CANCEL_ID, "Cancel");
PushButton ok_button = make_push_button(Rect{17, 1, 24, 1, 0x30, 0x3E}, OPEN_OK_ID, "OK");
Label title_label = make_label(Rect{2, 1, 12, 1, 0x30, 0x30}, 4, "Open File");
Label dir_caption = make_label(Rect{20, 5, 35, 5, 0x30, 0x30}, 5, "Directory is");
Label dir_label = make_label(Rect{20, 6, 35, 6, 0x30, 0x30}, OPEN_DIR_LABEL_ID, "???");

constexpr std::int16_t control_count = 11;
Control* open_controls[control_count + 1] = {
    nullptr,      nullptr,   &name_field,    &file_list, &file_bar,    &dir_list,
    &dir_bar,     &cancel_button, &ok_button, &title_label, &dir_caption, &dir_label,
};
std::int16_t open_targets[control_count + 1] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Lists open_dir's files that match open_pattern, then the sub-directories and drives of the
// directory that has become current, and shows the pattern in the Name field.
void refill(std::int16_t index)
{
    std::string path = open_dir;
    if (!open_dir.empty() && open_dir.back() != '\\')
        path += '\\';
    path += open_pattern;
    fill_file_list(index, path, OPEN_FILE_LIST_ID, OPEN_DIR_LABEL_ID, 0);
    std::string everything = "*.*";
    fill_file_list(index, everything, OPEN_DIR_LIST_ID, OPEN_DIR_LABEL_ID, directories_and_drives);
    set_control_text(OPEN_NAME_ID, open_pattern.c_str());
}

// What a highlighted list entry puts into the Name field: a file as it is, a directory or
// drive ("[-A-]" stands for A:) with the pattern behind it.
std::string picked_text(std::int16_t list_id)
{
    char picked[picked_text_size] = "";
    get_control_text(list_id, picked, picked_text_size);
    std::string text = picked;
    if (text.empty())
        return text;
    if (text[0] == '[' && text.size() >= 3)
        text = std::string(1, text[2]) + ":";
    if (list_id == OPEN_DIR_LIST_ID) {
        if (text.back() != ':')
            text += '\\';
        text += open_pattern;
    }
    return text;
}

void pick(std::int16_t list_id)
{
    const std::string text = picked_text(list_id);
    if (!text.empty())
        set_control_text(OPEN_NAME_ID, text.c_str());
}

// A typed wildcard name: its directory part becomes the directory to list, the rest the
// pattern. The pattern only decides what is listed; a name accepted later still gets ".voc".
void take_directory_and_pattern(std::int16_t index)
{
    const std::size_t split = entry_text.find_last_of(":\\");
    if (split != std::string::npos) {
        open_pattern = entry_text.substr(split + 1, pattern_limit);
        open_dir = entry_text.substr(0, split + 1);
    } else {
        open_pattern = entry_text.substr(0, pattern_limit);
        open_dir.clear();
    }
    refill(index);
}

// A chosen directory or drive is listed straight from the list, whatever the length of its
// name: the Name field's limit is for what the user types.
void enter_directory(std::int16_t index)
{
    entry_text = picked_text(OPEN_DIR_LIST_ID);
    if (!entry_text.empty())
        take_directory_and_pattern(index);
}

void accept(std::int16_t index)
{
    char name[name_text_size] = "";
    get_control_text(OPEN_NAME_ID, name, name_text_size);
    entry_text = name;
    if (entry_text.empty()) {
        message_box(index, "No filename specified.", nullptr, BUTTONS_OK);
        return;
    }
    if (pc::dos::has_wildcards(entry_text)) {
        take_directory_and_pattern(index);
        return;
    }
    // Only the last name counts: a directory such as TAKES.OLD gives the file no extension.
    if (!has_extension(entry_text))
        entry_text += default_extension;
    open_file_dialog.result = 1;
}

void command(std::int16_t index, std::int16_t id, std::intptr_t p2)
{
    switch (id) {
    case OPEN_CANCEL_ID:
        open_file_dialog.result = -1;
        break;
    case OPEN_OK_ID:
    case OPEN_NAME_ID:
        accept(index);
        break;
    case OPEN_FILE_LIST_ID:
    case OPEN_DIR_LIST_ID:
        if (high_word(p2) == LIST_SELECTED)
            pick(id);
        else if (high_word(p2) == LIST_CHOSEN && id == OPEN_DIR_LIST_ID)
            enter_directory(index);
        else if (high_word(p2) == LIST_CHOSEN)
            accept(index);
        break;
    default:
        break;
    }
}

void opening(std::int16_t index)
{
    // Without memory for the start directory the workbench ends with a code of its own.
    try {
        open_start_dir.reserve(80);
    } catch (const std::bad_alloc&) {
        shut_down(out_of_memory);
        return;
    }
    if (pc::dos::get_cwd(open_start_dir) < 0)
        open_start_dir.clear();
    refill(index);
}

// Tells the caller where the user ended, and makes the drive and directory of the opening
// current again.
void closing()
{
    if (pc::dos::get_cwd(open_dir) < 0)
        open_dir.clear();
    return_to_start(open_start_dir);
    std::string().swap(open_start_dir);
}

} // namespace

std::string accepted_name()
{
    return complete_name(entry_text, open_dir);
}

Dialog open_file_dialog = make_dialog(open_file_handler, {21, 5, 58, 20, 0x10, 0x10},
                                      control_count, open_targets, open_controls);

std::int16_t open_file_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    switch (message) {
    case MSG_DRAW:
        claim_rect(open_file_dialog.rect, static_cast<std::uint16_t>(index));
        draw_control_box(index, BOX_SHADOW | BOX_FRAME);
        break;
    case MSG_COMMAND:
        command(index, p1, p2);
        break;
    case MSG_KEY:
        if (p1 == KEY_TAB)
            focus_step(index, 0);
        else if (p1 == KEY_ESC)
            open_file_dialog.result = -1;
        else
            default_handler(index, message, p1, p2);
        break;
    case MSG_FOCUS_IN:
        focus_step(index, 0);
        break;
    case MSG_INIT:
        opening(index);
        break;
    case MSG_CLOSE:
        closing();
        break;
    default:
        break;
    }
    return 0;
}
