/*
 * Runs the desktop: fills the control tables, looks for the card at the start and carries out
 * commands. Menu choices arrive as MSG_COMMAND for main_command and hot keys as MSG_KEY for
 * main_key; both call the same functions, so a command with a hot key has to be changed in both
 * places. set_up_dialog_tables fills the entries the static tables leave open and so has to run
 * before a dialog is opened. A non-zero main_window.result is the request to leave.
 */
#include "app/main_window.h"

#include <cerrno>
#include <cstdio>

#include "app/edit_progress.h"
#include "app/join_dialog.h"
#include "app/open_file_dialog.h"
#include "app/play_dialog.h"
#include "app/record_dialog.h"
#include "app/trim_dialog.h"
#include "controls/buttons.h"
#include "controls/help_window.h"
#include "controls/menu.h"
#include "controls/message_box.h"
#include "pc/card/card_interface.h"
#include "pc/dos/command.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"
#include "version.h"

namespace {

constexpr MenuItem file_items[] = {
    {"Play files    Alt+P", CMD_PLAY},      {"Record files  Alt+R", CMD_RECORD}, {"DOS Gateway   Alt+G", CMD_DOS_GATEWAY},
    {"About         Alt+A", CMD_ABOUT},     {"Exit          Esc", CMD_EXIT},
};
constexpr MenuItem utilities_items[] = {
    {"Card Status   Alt+S", CMD_CARD_STATUS},
    {"Join Files         ", CMD_JOIN_FILES},
    {"Trim File          ", CMD_TRIM_FILE},
};
constexpr MenuItem help_items[] = {
    {"Help   F1", CMD_HELP},
    {"Register", CMD_REGISTER},
};

constexpr std::uint16_t menu_color = 0x30;
constexpr std::uint16_t menu_focus_color = 0x0E;

Menu file_menu = make_menu({0, 1, 5, 1, menu_color, menu_focus_color}, 40, "File", file_items, 5);

Menu utilities_menu = make_menu({6, 1, 16, 1, menu_color, menu_focus_color}, 15, " Utilities", utilities_items, 3);

Menu help_menu = make_menu({65, 1, 79, 1, menu_color, menu_focus_color}, 20, "Help", help_items, 2);

Label banner_label = make_label({25, 10, 54, 14, 0x4F, 0x4F}, 1, nullptr);

Label title_label = make_label({0, 0, 79, 0, 0x4F, 0x4F}, 2, "Sonatrix V1");

constexpr std::int16_t main_count = 6;
// Entry 2, the File menu, is the one set_focus(2, 0) names; entry 1 is filled by
// set_up_dialog_tables.
Control* main_controls[main_count + 1] = {nullptr, nullptr, &file_menu, &utilities_menu, &help_menu, &banner_label,
                                          &title_label};
std::int16_t main_targets[main_count + 1] = {};

constexpr std::uint16_t help_color = 0x70;

void main_command(std::int16_t index, std::int16_t command)
{
    switch (command) {
    case CMD_PLAY:
        run_dialog(&play_dialog);
        break;
    case CMD_RECORD:
        run_dialog(&record_dialog);
        break;
    case CMD_DOS_GATEWAY:
        dos_gateway(index, "command");
        break;
    case CMD_ABOUT:
        about_box(index);
        break;
    case CMD_EXIT:
        // Leaves without a question, unlike Esc, which goes through confirm_exit.
        main_window.result = 99;
        break;
    case CMD_CARD_STATUS:
        card_status(index, 1);
        break;
    case CMD_JOIN_FILES:
        run_dialog(&join_dialog);
        break;
    case CMD_TRIM_FILE:
        trim_file(index);
        break;
    case CMD_HELP:
        help_window(index, "sonatm.hlp", help_color);
        break;
    case CMD_REGISTER:
        help_window(index, "register.txt", help_color);
        break;
    default:
        break;
    }
}

void main_key(std::int16_t index, std::int16_t key)
{
    switch (key) {
    case KEY_TAB:
        focus_step(index, 0);
        break;
    case KEY_ESC:
        // Yes stores 1 and No stores 0, so No leaves the window open.
        main_window.result = confirm_exit(index);
        break;
    case KEY_HOME:
        set_focus(2, 0);
        break;
    case KEY_F1:
        help_window(index, "sonatm.hlp", help_color);
        break;
    case KEY_ALT_G:
        dos_gateway(index, "command");
        break;
    case KEY_ALT_S:
        card_status(index, 1);
        break;
    case KEY_ALT_A:
        about_box(index);
        break;
    case KEY_ALT_P:
        run_dialog(&play_dialog);
        break;
    case KEY_ALT_R:
        run_dialog(&record_dialog);
        break;
    default:
        break;
    }
}

} // namespace

Dialog main_window = make_dialog(main_window_handler, {0, 0, 79, 24, 0x10, 0x10},
                                 main_count, main_targets, main_controls);

// Points entry 1 of each dialog's table at the dialog itself. A new dialog needs its own line here
// before run_dialog is given it.
void set_up_dialog_tables()
{
    main_controls[1] = &main_window;
    play_dialog.controls[1] = &play_dialog;
    record_dialog.controls[1] = &record_dialog;
    open_file_dialog.controls[1] = &open_file_dialog;
    join_dialog.controls[1] = &join_dialog;
    trim_dialog.controls[1] = &trim_dialog;
    progress_box.controls[1] = &progress_box;
    main_targets[0] = main_targets[1] = 0;
    // The table has main_count + 1 slots, so the loop includes main_count: entries 2 to 6 get 1,
    // the window's own entry.
    for (std::int16_t i = 2; i <= main_count; ++i)
        main_targets[i] = 1;
}

std::int16_t main_window_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t)
{
    switch (message) {
    case MSG_DRAW:
        claim_rect(main_window.rect, static_cast<std::uint16_t>(index));
        draw_control_box(index, 0);
        break;
    case MSG_FOCUS_IN:
        focus_step(index, p1);
        break;
    case MSG_OPEN:
        // The window is fitted to the rows of the screen in use: with 50 rows it reaches down to
        // row 49.
        main_window.rect.y2 = static_cast<std::int16_t>(screen_rows - 1);
        set_focus(2, 0);
        break;
    case MSG_INIT:
        // The banner stands while the search runs. With 0, card_status shows no status box when a
        // card is found, but a missing card is still reported.
        show_banner("Searching for Sound card");
        card_status(index, 0);
        find_program_dir();
        show_banner(nullptr);
        break;
    case MSG_COMMAND:
        main_command(index, p1);
        break;
    case MSG_KEY:
        main_key(index, p1);
        break;
    default:
        break;
    }
    return 0;
}

void show_banner(const char* text)
{
    // Draws and flushes at once, because the work under MSG_INIT goes on before the event loop
    // gets a turn.
    banner_label.text = text;
    redraw_all();
    flush_screen();
}

void card_status(std::int16_t index, std::int16_t show)
{
    const std::uint16_t flags = card_scan();
    if (flags == 0) {
        message_box(index, "Sound Blaster Card not found", "Error", BUTTONS_OK);
        return;
    }
    char line1[48];
    char line2[48];
    char line3[64];
    std::snprintf(line1, sizeof line1, "Sound Blaster installed at %x hex", static_cast<unsigned>(card_port));
    // Emptied first because the branch for a failed interrupt test doesn't write it, yet all three
    // lines go to the box.
    line3[0] = '\0';
    const std::int16_t irq = card_irq_test();
    if (irq != 0) {
        std::snprintf(line2, sizeof line2, "Interrupt IRQ %d is used", irq);
        // used counts the characters written, so each part begins on the terminator of the one
        // before: "Available: " is 11 long and the next part starts at line3 + 11. Version 0x0102
        // prints as 1.02. Even with both parts and the widest version, 255.255, the text has 43
        // characters and fits the 64.
        int used = std::snprintf(line3, sizeof line3, "Available: ");
        if (flags & CARD_FM_MUSIC) {
            const std::uint16_t version = music_version();
            used += std::snprintf(line3 + used, sizeof line3 - static_cast<std::size_t>(used), " FM Music %d.%02d",
                                  version >> 8, version & 0xFF);
        }
        if (flags & CARD_VOICE)
            std::snprintf(line3 + used, sizeof line3 - static_cast<std::size_t>(used), " Creative Voice");
    } else {
        std::snprintf(line2, sizeof line2, "Error on interrupt");
    }
    if (show) {
        const char* lines[3] = {line1, line2, line3};
        message_box_lines(index, 3, lines, "Sound Blaster Status", BUTTONS_OK, COLOR_INFO_BOX);
    }
}

const char* const about_lines[3] = {
    "Sonatrix V1 sound workbench, version " VOX_VERSION,
    "Copyright (C) 2026 the voxbench developers",
    "Build " VOX_BUILD_LABEL ", GPL-3.0-or-later",
};

void about_box(std::int16_t index)
{
    message_box_lines(index, 3, about_lines, "About", BUTTONS_OK, COLOR_INFO_BOX);
}

void dos_gateway(std::int16_t index, const char* command)
{
    shut_down(SUSPEND_CODE);
    std::fputs("Type EXIT to return\n", stdout);
    // Without the flush the hint could stay in the buffer until after the command has ended.
    std::fflush(stdout);
    const int status = pc::dos::run_command(command);
    // errno is saved at once, since start_ui may overwrite it; the box has to wait until start_ui
    // has brought the screen back.
    const int error = status != 0 ? errno : 0;
    start_ui();
    if (error != 0)
        message_box(index, pc::dos::run_time_error_text(error).c_str(), "Error", BUTTONS_OK);
}

std::int16_t confirm_exit(std::int16_t index)
{
    idle_hook = nullptr;
    // An answer other than Yes, whatever it is, counts as No.
    return message_box(index, "Exit to DOS?", "Exit!", BUTTONS_YES_NO) == ANSWER_YES ? 1 : 0;
}
