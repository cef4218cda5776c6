/*
 * Lets the user gather files in a queue and plays them one after another. The handler passes
 * button and list messages to command and keystrokes to key, and both end the dialog by setting
 * play_dialog.result. Names move from the lists into the Files field, from there into play_queue,
 * and from the queue to play_one, which picks the voice or music player by extension. The queue
 * and its list box are separate stores, so each change to one must be matched in the other. The
 * queue outlives the dialog and is shown again at the next opening.
 */
#include "app/play_dialog.h"

#include <algorithm>
#include <cctype>

#include "app/listed_files.h"
#include "app/music_playback.h"
#include "app/voice_playback.h"
#include "controls/buttons.h"
#include "controls/entry_field.h"
#include "controls/help_window.h"
#include "controls/list_box.h"
#include "controls/message_box.h"
#include "controls/scroll_bar.h"
#include "controls/text_fit.h"
#include "pc/dos/dos.h"
#include "pc/timer_kit.h"
#include "ui/dialog.h"
#include "ui/screen.h"

std::vector<std::string> play_queue;
std::string file_pattern = "*.*";
std::string list_dir;
std::int16_t type_choice = 0;

namespace {

// Control ids.
enum : std::int16_t {
    ID_CANCEL = 2,
    ID_OK = 3,
    ID_HELP = 4,
    ID_DIR_CAPTION = 5,
    ID_FILES_FIELD = 6,
    ID_FILE_LIST = 7,
    ID_FILE_BAR = 8,
    ID_DIR_LIST = 9,
    ID_DIR_BAR = 10,
    ID_DIR_LABEL = 11,
    ID_QUEUE_LIST = 13,
    ID_QUEUE_BAR = 14,
    ID_PLAY = 15,
    ID_STATUS = 17,
    ID_FILE_TYPE = 23,
    // The two radio ids must stay consecutive and in the order of type_choice, because
    // choose_file_type converts by adding or subtracting ID_VOICE_FILES: 26 - 25 gives 1 for
    // music.
    ID_VOICE_FILES = 25,
    ID_MUSIC_FILES = 26,
};

// Entries the letter keys move the focus to.
enum : std::int16_t {
    // These are positions in play_controls, not control ids: the Play button is entry 4 but has id
    // 15. Reordering the table means changing these too.
    ENTRY_CANCEL = 2,
    ENTRY_OK = 3,
    ENTRY_PLAY = 4,
    ENTRY_STATUS = 9,
    ENTRY_VOICE_FILES = 10,
};

constexpr std::uint16_t HELP_COLOR = 0x70;
// A file name in a message box is kept short enough for the box to fit the screen.
constexpr std::size_t longest_name_shown = 60;
// A queued name is a full path, which the host keeps shorter than this.
constexpr std::size_t longest_queued_name = 4095;
// The status line is 39 cells wide; "Outputting " takes 11 of them.
constexpr std::size_t longest_name_on_status_line = 28;

PushButton cancel_button = make_push_button({37, 21, 44, 21, 0x30, 0x0E}, ID_CANCEL, "Cancel");
PushButton ok_button = make_push_button({27, 21, 30, 21, 0x30, 0x0E}, ID_OK, "OK");
PushButton play_button = make_push_button({16, 21, 21, 21, 0x30, 0x0E}, ID_PLAY, "Play");
PushButton help_button = make_push_button({59, 21, 66, 21, 0x30, 0x0E}, ID_HELP, "Help");
GroupFrame file_type_frame = make_group_frame({49, 16, 66, 19, 0x70, 0x0E}, ID_FILE_TYPE, "File type");
Label dir_caption = make_label({50, 3, 65, 3, 0x30, 0x30}, ID_DIR_CAPTION, "Directory is");
Label dir_label = make_label({50, 4, 65, 4, 0x30, 0x30}, ID_DIR_LABEL, "???");
Label status_label = make_label({27, 1, 65, 1, 0x4F, 0x4F}, ID_STATUS, nullptr);
RadioButton voice_radio = make_radio_button({50, 17, 64, 17, 0x70, 0x0E}, ID_VOICE_FILES, "Voice File", 1);
RadioButton music_radio = make_radio_button({50, 18, 64, 18, 0x70, 0x0E}, ID_MUSIC_FILES, "CMF file", 0);
ListBox queue_list = make_list_box({2, 11, 45, 19, 0x30, 0x0E}, ID_QUEUE_LIST, 1);
ScrollBar queue_bar = make_scroll_bar({46, 11, 46, 19, 0x30, 0x0E}, ID_QUEUE_BAR);
ListBox file_list = make_list_box({2, 3, 46, 8, 0x30, 0x0E}, ID_FILE_LIST, 3);
ScrollBar file_bar = make_scroll_bar({2, 9, 46, 9, 0x30, 0x0E}, ID_FILE_BAR);
ListBox dir_list = make_list_box({50, 6, 64, 12, 0x30, 0x0E}, ID_DIR_LIST, 1);
ScrollBar dir_bar = make_scroll_bar({65, 6, 65, 12, 0x30, 0x0E}, ID_DIR_BAR);
EntryField files_field = make_entry_field({2, 1, 25, 1, 0x30, 0x0E}, ID_FILES_FIELD, "Files");

constexpr std::int16_t play_count = 18;
// Entry 0 is unused padding, so the controls count from 1 and the array has one element more than
// play_count. play_targets runs parallel to it, entry for entry.
Control* play_controls[play_count + 1] = {
    nullptr,      nullptr,       &cancel_button, &ok_button,   &play_button, &help_button, &file_type_frame,
    &dir_caption, &dir_label,    &status_label,  &voice_radio, &music_radio, &queue_list,  &queue_bar,
    &file_list,   &file_bar,     &dir_list,      &dir_bar,     &files_field,
};
std::int16_t play_targets[play_count + 1] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// What the status line shows (the label keeps a pointer to it).
std::string status_text;

ListedFiles play_lists{ID_FILE_LIST, ID_DIR_LIST, ID_DIR_LABEL, ID_FILES_FIELD, list_dir, file_pattern};

// OK, Enter in the Files field or a chosen file: a pattern lists other files, a file's name is
// queued under its full name.
void add_to_queue(std::int16_t index)
{
    std::string name;
    if (!take_field(index, play_lists, name))
        return;
    // Checked before adding, so the queue stops at exactly play_queue_size names. A name already
    // queued is accepted again and will play twice.
    if (play_queue.size() >= play_queue_size) {
        message_box(index, "Play queue is full", nullptr, BUTTONS_OK);
        return;
    }
    play_queue.push_back(name);
    send_to_id(ID_QUEUE_LIST, MSG_LIST_ADD, 1, pointer_p2(play_queue.back().c_str()));
}

// Draws at once instead of waiting for the event loop, which does not run again until a playing
// file gives control back. A null text blanks the line; any other text must outlive its display,
// as the label stores just the pointer.
void set_status_line(const char* text)
{
    status_label.text = text;
    redraw_all();
    flush_screen();
}

// Takes the chosen name out of the queue once. The list shows each name once, so it keeps
// showing a name that was queued twice until its last copy is gone.
void remove_from_queue()
{
    // One extra element leaves room for the terminator. The string is then cut at the first zero
    // so that it compares equal to a queued name.
    std::string chosen(longest_queued_name + 1, '\0');
    get_control_text(ID_QUEUE_LIST, chosen.data(), static_cast<std::int16_t>(chosen.size()));
    chosen.resize(chosen.find('\0'));
    if (chosen.empty())
        return;
    const auto first = std::find(play_queue.begin(), play_queue.end(), chosen);
    if (first == play_queue.end())
        return;
    // With A, B, A queued, choosing A leaves B, A and the list untouched; choosing A again leaves
    // B, and only then does A go from the list. The search uses chosen, a separate copy, because
    // the erased element is gone.
    play_queue.erase(first);
    if (std::find(play_queue.begin(), play_queue.end(), chosen) == play_queue.end())
        send_to_id(ID_QUEUE_LIST, MSG_LIST_REMOVE, 1, pointer_p2(chosen.c_str()));
}

void choose_file_type(std::int16_t index, std::int16_t id)
{
    // The old button is cleared before the new one is set, so choosing the type that is already
    // checked leaves it checked.
    set_check(static_cast<std::int16_t>(ID_VOICE_FILES + type_choice), 0);
    type_choice = static_cast<std::int16_t>(id - ID_VOICE_FILES);
    set_check(id, 1);
    file_pattern = id == ID_VOICE_FILES ? "*.voc" : "*.cmf";
    refresh_listed_files(index, play_lists);
}

void play_one(std::int16_t index, const std::string& name)
{
    const std::string shown = fit_text(name, longest_name_shown);
    switch (file_type_of(name)) {
    case FILE_TYPE_VOICE: {
        std::string text;
        start_voice_output(name, text);
        // An empty text means that output has started, and the box then accompanies it; otherwise
        // the text is the error to show.
        if (!text.empty())
            message_box(index, text.c_str(), "Playing Voice File Error", BUTTONS_OK);
        else
            voice_play_box(index);
        break;
    }
    case FILE_TYPE_MUSIC:
        if (play_music_file(name) == 0)
            message_box(index, shown.c_str(), "CMF File Error", BUTTONS_OK);
        break;
    default:
        message_box(index, shown.c_str(), "File type not supported", BUTTONS_OK);
        break;
    }
}

void play_all(std::int16_t index)
{
    if (play_queue.empty()) {
        message_box(index, "No filename selected", nullptr, BUTTONS_OK);
        return;
    }
    // A file that fails is reported by play_one and the loop goes on to the next. Nothing called
    // from here may add to or remove from play_queue, since that would invalidate the iteration.
    for (const std::string& name : play_queue) {
        set_status_line("Outputting file...");
        set_status_line(nullptr);
        // The label was set to null just before, so it holds no pointer into status_text while
        // this assignment may move the string's buffer.
        status_text = "Outputting " + fit_text(name, longest_name_on_status_line);
        set_status_line(status_text.c_str());
        play_one(index, name);
        set_status_line(nullptr);
    }
    // The list is emptied while the names handed to it still exist; the queue is cleared last.
    send_to_id(ID_QUEUE_LIST, MSG_LIST_CLEAR, 0, 0);
    send_to_id(ID_QUEUE_LIST, MSG_DRAW, 0, 0);
    play_queue.clear();
}

void open_steps(std::int16_t index)
{
    // Set before the lists are filled, so that the first listing agrees with the checked Voice
    // File button. A pattern typed earlier is dropped here, while list_dir is kept.
    file_pattern = "*.voc";
    open_listed_files(index, play_lists);
    set_check(ID_VOICE_FILES, 1);
    set_check(ID_MUSIC_FILES, 0);
    type_choice = 0;
    // Names left in the queue when the dialog last closed are still to be played: show them.
    for (const std::string& name : play_queue)
        send_to_id(ID_QUEUE_LIST, MSG_LIST_ADD, 0, pointer_p2(name.c_str()));
    send_to_id(ID_QUEUE_LIST, MSG_DRAW, 0, 0);
}

void command(std::int16_t index, std::int16_t id, std::intptr_t p2)
{
    const std::int16_t code = high_word(p2);
    switch (id) {
    case ID_CANCEL:
        play_dialog.result = -1;
        break;
    case ID_OK:
    case ID_FILES_FIELD:
        add_to_queue(index);
        break;
    case ID_HELP:
        help_window(index, "sonatp.hlp", HELP_COLOR);
        break;
    case ID_FILE_LIST:
    case ID_DIR_LIST:
        // Highlighting an entry just copies it to the Files field. Choosing one acts: a directory
        // is entered, a file is queued.
        if (code == LIST_SELECTED)
            selection_to_field(play_lists, id);
        else if (code == LIST_CHOSEN && id == ID_DIR_LIST)
            enter_directory(index, play_lists);
        else if (code == LIST_CHOSEN)
            add_to_queue(index);
        break;
    case ID_QUEUE_LIST:
        if (code == LIST_CHOSEN)
            remove_from_queue();
        break;
    case ID_PLAY:
        play_all(index);
        break;
    case ID_VOICE_FILES:
    case ID_MUSIC_FILES:
        choose_file_type(index, id);
        break;
    default:
        break;
    }
}

void key(std::int16_t index, std::int16_t key)
{
    if (key == KEY_TAB) {
        focus_step(index, 0);
        return;
    }
    if (key == KEY_ESC) {
        play_dialog.result = -1;
        return;
    }
    if (key == KEY_F1) {
        help_window(index, "sonatp.hlp", HELP_COLOR);
        return;
    }
    // Letters are folded to upper case, and other key codes pass unchanged. Most letters here just
    // move the focus: P goes to the Play button without starting anything.
    switch (key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key) {
    case 'C': set_focus(ENTRY_CANCEL, 0); break;
    case 'F': set_focus(ENTRY_VOICE_FILES, 0); break;
    case 'O': set_focus(ENTRY_OK, 0); break;
    case 'P': set_focus(ENTRY_PLAY, 0); break;
    case 'V': set_focus(ENTRY_STATUS, 0); break;
    // Restores the timer before closing the kit, and leaves the dialog open.
    case 'S':
        timer_kit_restore();
        timer_kit_close();
        break;
    default:
        message_box(index, "That key you pressed doesn't do anything!", nullptr, BUTTONS_OK);
        break;
    }
}

} // namespace

Dialog play_dialog = make_dialog(play_dialog_handler, {6, 2, 74, 24, 0x70, 0x30},
                                 play_count, play_targets, play_controls);

std::int16_t file_type_of(std::string_view name)
{
    // DOS names are case-blind: take1.voc is as much a voice file as TAKE1.VOC.
    std::string ext = pc::dos::split_path(name).ext;
    // The unsigned char parameter matters: toupper is undefined for negative values, which a plain
    // char above 127 can have.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    // The letters may stand anywhere in the extension, so a leading dot does not matter. VOC is
    // tested first and wins if both occur.
    if (ext.find("VOC") != std::string::npos)
        return FILE_TYPE_VOICE;
    if (ext.find("CMF") != std::string::npos)
        return FILE_TYPE_MUSIC;
    return FILE_TYPE_OTHER;
}

std::int16_t play_dialog_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    switch (message) {
    case MSG_DRAW:
        claim_rect(play_dialog.rect, static_cast<std::uint16_t>(index));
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
        open_steps(index);
        break;
    // Closes the file lists but leaves play_queue alone, which is how unplayed names reach the
    // next opening.
    case MSG_CLOSE:
        close_listed_files(play_lists);
        break;
    default:
        break;
    }
    return 0;
}
