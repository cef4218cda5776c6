// The workbench's desktop: title bar, menu bar, banner, and every command of the menus and the
// global hot keys.
#pragma once

#include <cstdint>

#include "ui/records.h"

extern Dialog main_window;

// Commands of the menus.
enum : std::int16_t {
    CMD_PLAY = 40,
    CMD_RECORD = 41,
    CMD_DOS_GATEWAY = 43,
    CMD_EXIT = 44,
    CMD_ABOUT = 49,
    CMD_CARD_STATUS = 15,
    CMD_JOIN_FILES = 16,
    CMD_TRIM_FILE = 17,
    CMD_HELP = 20,
    CMD_REGISTER = 21,
};

// Keys the main window answers.
enum : std::int16_t {
    KEY_ALT_G = -34,
    KEY_ALT_S = -31,
    KEY_ALT_A = -30,
    KEY_ALT_P = -25,
    KEY_ALT_R = -19,
};

std::int16_t main_window_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
void set_up_dialog_tables();
void show_banner(const char* text);
void card_status(std::int16_t index, std::int16_t show);
// The About box's lines: what the program is, its version, copyright, build label and licence.
extern const char* const about_lines[3];
void about_box(std::int16_t index);
std::int16_t confirm_exit(std::int16_t index);
// Gives the whole screen to the command interpreter for the command, and comes back.
void dos_gateway(std::int16_t index, const char* command);
