// The message box: a modal panel with a title, lines of text and one of eight button sets.
#pragma once

#include <cstdint>

#include "app/voice_driver.h"

enum : std::int16_t {
    ANSWER_OK = 1,
    ANSWER_CANCEL = 2,
    ANSWER_ABORT = 3,
    ANSWER_RETRY = 4,
    ANSWER_IGNORE = 5,
    ANSWER_YES = 6,
    ANSWER_NO = 7,
    ANSWER_STOP = 8,     // button ids only; never returned
    ANSWER_PAUSE = 9,
    ANSWER_CONTINUE = 10,
};

enum : std::int16_t {
    BUTTONS_OK = 0,
    BUTTONS_OK_CANCEL = 1,
    BUTTONS_ABORT_RETRY_IGNORE = 2,
    BUTTONS_YES_NO_CANCEL = 3,
    BUTTONS_YES_NO = 4,
    BUTTONS_RETRY_CANCEL = 5,
    BUTTONS_CANCEL = 6,
    BUTTONS_STOP_PAUSE_CONTINUE = 7,
};

enum : std::uint8_t {
    COLOR_ERROR_BOX = 0x4F, // bright white on red
    COLOR_INFO_BOX = 0x20,  // black on green
};

extern const char* const button_names[10];
// The button set of the box being shown.
extern std::int16_t box_button_set;

std::int32_t message_box(std::int16_t index, const char* text, const char* title, std::int16_t button_set);
std::int32_t message_box_lines(std::int16_t index, std::int16_t line_count, const char* const* lines,
                               const char* title, std::int16_t button_set, std::uint16_t color);
std::int16_t message_box_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);

// Idle routine while a voice plays or records: raises voice_done_flag once the voice has ended.
void watch_voice_done();
