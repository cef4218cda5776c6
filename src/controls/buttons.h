// Push buttons, labels, group frames and radio buttons.
#pragma once

#include <cstdint>

#include "ui/records.h"

struct PushButton : Control {
    const char* text = nullptr; // borrowed; null for none
};

struct Label : Control {
    const char* text = nullptr; // borrowed; null makes the label invisible
    std::int16_t framed = 0;
};

struct GroupFrame : Control {
    const char* title = nullptr;
};

struct RadioButton : Control {
    const char* text = nullptr;
    std::int16_t state = 0; // 0 off, 1 on
};

extern const char* const radio_glyphs[2];

std::int16_t push_button_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
std::int16_t label_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
std::int16_t group_frame_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
std::int16_t radio_button_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);

// Records of these kinds for static dialog definitions.
PushButton make_push_button(Rect rect, std::int16_t id, const char* text);
Label make_label(Rect rect, std::int16_t id, const char* text, std::int16_t framed = 0);
GroupFrame make_group_frame(Rect rect, std::int16_t id, const char* title);
RadioButton make_radio_button(Rect rect, std::int16_t id, const char* text, std::int16_t state);

// Switches a radio button on or off and redraws it.
void set_check(std::int16_t id, std::int16_t state);

// Where a text of n characters starts when centred between x1 and x2.
std::int16_t centred_column(std::int16_t x1, std::int16_t x2, std::int32_t n);
