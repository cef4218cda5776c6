/*
 * Collects names in join_files and hands them to the voice editor as one job. join_dialog_handler
 * passes commands, keys and the opening to the helpers above it; a name goes from the field
 * through take_field into the vector and then into the join list. The list box is only a numbered
 * picture of the vector, refilled at each opening. The number at the head of a row is the one link
 * back to its element, so the two must stay in step.
 */
#include "app/join_dialog.h"

#include <cstdio>

#include "app/edit_progress.h"
#include "app/listed_files.h"
#include "app/output_name.h"
#include "app/voice_editor.h"
#include "app/wrapped_message.h"
#include "controls/buttons.h"
#include "controls/entry_field.h"
#include "controls/help_window.h"
#include "controls/list_box.h"
#include "controls/message_box.h"
#include "controls/scroll_bar.h"
#include "controls/text_fit.h"
#include "ui/dialog.h"
#include "ui/screen.h"

std::vector<std::string> join_files;

namespace {

// Control ids.
enum : std::int16_t {
    ID_CANCEL = 2,
    ID_HELP = 4,
    ID_DIR_CAPTION = 5,
    ID_FILES_FIELD = 6,
    ID_FILE_LIST = 7,
    ID_FILE_BAR = 8,
    ID_DIR_LIST = 9,
    ID_DIR_BAR = 10,
    ID_DIR_LABEL = 11,
    ID_JOIN_CAPTION = 12,
    ID_JOIN_LIST = 13,
    ID_JOIN_BAR = 14,
    ID_JOIN = 15,
};

// Entries the letter keys move the focus to.
enum : std::int16_t {
    // These are places in join_controls, not control ids: the Join button is entry 3 but has id
    // 15.
    ENTRY_CANCEL = 2,
    ENTRY_JOIN = 3,
};

constexpr const char* help_file = "sonatj.hlp";
constexpr std::uint16_t help_color = 0x70;
// A file name in a message box is kept short enough for the box to fit the screen.
constexpr std::size_t longest_name_shown = 60;

PushButton cancel_button = make_push_button({37, 21, 44, 21, 0x30, 0x0E}, ID_CANCEL, "Cancel");
PushButton join_button = make_push_button({16, 21, 21, 21, 0x30, 0x0E}, ID_JOIN, "Join");
PushButton help_button = make_push_button({59, 21, 66, 21, 0x30, 0x0E}, ID_HELP, "Help");
Label dir_caption = make_label({50, 3, 65, 3, 0x30, 0x30}, ID_DIR_CAPTION, "Directory is");
Label dir_label = make_label({50, 4, 65, 4, 0x30, 0x30}, ID_DIR_LABEL, "???");
Label join_caption = make_label({2, 10, 30, 10, 0x70, 0x70}, ID_JOIN_CAPTION, "Files to join, in this order");
ListBox join_list = make_list_box({2, 11, 45, 19, 0x30, 0x0E}, ID_JOIN_LIST, 1);
ScrollBar join_bar = make_scroll_bar({46, 11, 46, 19, 0x30, 0x0E}, ID_JOIN_BAR);
ListBox file_list = make_list_box({2, 3, 46, 8, 0x30, 0x0E}, ID_FILE_LIST, 3);
ScrollBar file_bar = make_scroll_bar({2, 9, 46, 9, 0x30, 0x0E}, ID_FILE_BAR);
ListBox dir_list = make_list_box({50, 6, 64, 12, 0x30, 0x0E}, ID_DIR_LIST, 1);
ScrollBar dir_bar = make_scroll_bar({65, 6, 65, 12, 0x30, 0x0E}, ID_DIR_BAR);
EntryField files_field = make_entry_field({2, 1, 25, 1, 0x30, 0x0E}, ID_FILES_FIELD, "Files");

// The highest index, not the array size: entry 0 is null, and entry 1 is null until
// set_up_dialog_tables points it at the dialog itself.
constexpr std::int16_t join_count = 14;
Control* join_controls[join_count + 1] = {
    nullptr,      nullptr,    &cancel_button, &join_button, &help_button, &dir_caption, &dir_label, &join_caption,
    &join_list,   &join_bar,  &file_list,     &file_bar,    &dir_list,    &dir_bar,     &files_field,
};
// Runs parallel to join_controls: entries 2 to 14 hold 1, the dialog's own entry. A control added
// there needs a target here and a higher join_count.
std::int16_t join_targets[join_count + 1] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The directory listed and the pattern, kept from one opening to the next.
std::string join_dir;
std::string join_pattern = "*.voc";
ListedFiles lists{ID_FILE_LIST, ID_DIR_LIST, ID_DIR_LABEL, ID_FILES_FIELD, join_dir, join_pattern};

// A list box sorts its texts: each file is shown after its place in the order ("01 C:\A.VOC"),
// so that the list shows the order of adding and a file added twice twice.
std::string numbered(std::size_t place, const std::string& name)
{
    // Two digits keep text order equal to the order of adding: place 0 gives "01 " and place 9
    // gives "10 ". This holds up to 99, the value of join_files_size; "100 " would sort before "11
    // ".
    char number[24];
    std::snprintf(number, sizeof number, "%02zu ", place + 1);
    return number + name;
}

void show_join_files()
{
    send_to_id(ID_JOIN_LIST, MSG_LIST_CLEAR, 0, 0);
    for (std::size_t i = 0; i < join_files.size(); ++i) {
        const std::string text = numbered(i, join_files[i]);
        send_to_id(ID_JOIN_LIST, MSG_LIST_ADD, 0, pointer_p2(text.c_str()));
    }
    send_to_id(ID_JOIN_LIST, MSG_DRAW, 0, 0);
}

void add_file(std::int16_t index)
{
    std::string name;
    if (!take_field(index, lists, name))
        return;
    if (is_voice_file(name) == 0) {
        message_box_wrapped(index, fit_text(name, longest_name_shown) + " is not a voice file", "Error", BUTTONS_OK);
        return;
    }
    if (join_files.size() >= join_files_size) {
        message_box(index, "Join list is full", nullptr, BUTTONS_OK);
        return;
    }
    join_files.push_back(name);
    // The new file is already in the vector, so its place is the size less one: the third file has
    // place 2 and shows as "03 ".
    const std::string text = numbered(join_files.size() - 1, name);
    send_to_id(ID_JOIN_LIST, MSG_LIST_ADD, 1, pointer_p2(text.c_str()));
}

// Takes the chosen file out of the list; the files after it move up a place.
void remove_file()
{
    char chosen[4096 + 8] = "";
    get_control_text(ID_JOIN_LIST, chosen, sizeof chosen);
    unsigned place = 0;
    // The place is read back from the row's text: "03 C:\B.VOC" gives 3 and erases element 2. %u
    // reads "08" as decimal 8. An empty text or a place outside the vector changes nothing.
    if (std::sscanf(chosen, "%u ", &place) != 1 || place == 0 || place > join_files.size())
        return;
    join_files.erase(join_files.begin() + static_cast<std::ptrdiff_t>(place - 1));
    // Rows after the erased one carry numbers that are now one too high, so the whole list is
    // built anew.
    show_join_files();
}

// Without an output name, or after a failed run, it returns before the clearing, so the files stay
// listed for another try.
void join_all(std::int16_t index)
{
    if (join_files.size() < 2) {
        message_box(index, "Choose two files or more to join", nullptr, BUTTONS_OK);
        return;
    }
    std::string output;
    if (ask_output_name(index, lists.dir, "*.voc", output) == 0)
        return;
    // editor_join has to come first, as run_editor runs the job started last.
    editor_join(join_files, output);
    if (run_editor(index, "Joining Files", output) == 0)
        return;
    // The count is taken while the vector is still full; clearing first would report 0 files.
    edit_result_box(index, "Join Files", std::to_string(join_files.size()) + " files joined into", output);
    join_files.clear();
    show_join_files();
}

void opening(std::int16_t index)
{
    // A pattern typed during an earlier opening is dropped here, while the directory carries over.
    lists.pattern = "*.voc";
    open_listed_files(index, lists);
    show_join_files();
}

void command(std::int16_t index, std::int16_t id, std::intptr_t p2)
{
    const std::int16_t code = high_word(p2);
    switch (id) {
    case ID_CANCEL:
        join_dialog.result = -1;
        break;
    case ID_FILES_FIELD:
        add_file(index);
        break;
    case ID_HELP:
        help_window(index, help_file, help_color);
        break;
    case ID_FILE_LIST:
    case ID_DIR_LIST:
        // LIST_SELECTED only copies the entry to the field. A chosen file is added through the
        // field, so add_file relies on its name having been copied there.
        if (code == LIST_SELECTED)
            selection_to_field(lists, id);
        else if (code == LIST_CHOSEN && id == ID_DIR_LIST)
            enter_directory(index, lists);
        else if (code == LIST_CHOSEN)
            add_file(index);
        break;
    case ID_JOIN_LIST:
        if (code == LIST_CHOSEN)
            remove_file();
        break;
    case ID_JOIN:
        join_all(index);
        break;
    default:
        break;
    }
}

void key(std::int16_t index, std::int16_t key)
{
    // Small letters count as capitals: 'c' is 99 - 97 + 65 = 67, which is 'C'. Codes outside a to
    // z pass unchanged.
    switch (key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key) {
    case KEY_TAB: focus_step(index, 0); break;
    case KEY_ESC: join_dialog.result = -1; break;
    case KEY_F1: help_window(index, help_file, help_color); break;
    case 'C': set_focus(ENTRY_CANCEL, 0); break;
    case 'J': set_focus(ENTRY_JOIN, 0); break;
    default: message_box(index, "That key you pressed doesn't do anything!", nullptr, BUTTONS_OK); break;
    }
}

} // namespace

Dialog join_dialog = make_dialog(join_dialog_handler, {6, 2, 74, 24, 0x70, 0x30}, join_count, join_targets,
                                 join_controls);

std::int16_t join_dialog_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    switch (message) {
    case MSG_DRAW:
        claim_rect(join_dialog.rect, static_cast<std::uint16_t>(index));
        draw_control_box(index, BOX_SHADOW | BOX_FRAME);
        break;
    case MSG_COMMAND:
        command(index, p1, p2);
        break;
    case MSG_KEY:
        key(index, p1);
        break;
    case MSG_FOCUS_IN:
        focus_step(index, 0);
        break;
    case MSG_INIT:
        opening(index);
        break;
    case MSG_CLOSE:
        close_listed_files(lists);
        break;
    default:
        break;
    }
    return 0;
}
