// Menus: a title on the menu bar and the pull-down of items beneath it.
#pragma once

#include <cstdint>

#include "ui/records.h"

struct MenuItem {
    const char* text = nullptr; // drawn as it stands; an empty text is a separator line
    std::int16_t command = 0;   // sent in MSG_COMMAND when the item is chosen
};

struct Menu : Control {
    const char* title = nullptr;
    const MenuItem* items = nullptr;
    std::int16_t item_count = 0;
    std::int16_t popup_width = 0; // set when the menu opens
    std::int16_t highlighted = 0; // 1-based; 0 for none
    std::int16_t is_open = 0;
};

std::int16_t menu_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
// A menu record for a static dialog definition.
Menu make_menu(Rect rect, std::int16_t id, const char* title, const MenuItem* items, std::int16_t item_count);
