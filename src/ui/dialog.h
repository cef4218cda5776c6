// Message dispatch through the current dialog's control table, focus, default processing, and
// the stack of modal dialogs.
#pragma once

#include <cstdint>

#include "ui/records.h"

extern Dialog* current_dialog;
extern std::int16_t focus_index;
// The direction of the last explicit focus movement: +1 or -1.
extern std::int16_t focus_direction;

// Dispatch.
std::int16_t send_message(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
std::int16_t find_control(std::int16_t id);
std::int16_t send_to_id(std::int16_t id, std::int16_t message, std::int16_t p1, std::intptr_t p2);
std::int16_t set_control_text(std::int16_t id, const char* text);
std::int16_t get_control_text(std::int16_t id, char* buffer, std::int16_t size);
void load_control(std::int16_t id, std::int16_t p1, std::intptr_t data);

// The entry's record in the current dialog, or null.
Control* control_at(std::int16_t index);
// The entry that receives the commands and unhandled keys of an entry (0: none).
std::int16_t command_target(std::int16_t index);

// Focus. An empty entry of the table never takes it: it goes on to the next entry that can, in
// the direction the focus last moved.
std::int16_t set_focus(std::int16_t index, std::int16_t by_mouse);
void focus_step(std::int16_t index, std::int16_t step);

// Default processing.
std::int16_t default_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);
void default_key(std::int16_t index, std::int16_t key);

// Calls on one entry of the current dialog.
std::int16_t hit_test(std::intptr_t point, const Rect& rect);
void draw_control_box(std::int16_t index, std::int16_t flags);
void control_text_at(std::int16_t index, std::int16_t col, std::int16_t row, char* text);

// A dialog record for a static definition (entry 1 of its table is filled in at set-up).
Dialog make_dialog(Handler handler, Rect rect, std::int16_t count, std::int16_t* targets, Control** controls);

// The dialog stack.
void open_dialog(Dialog* d);
void close_dialog(Dialog* d);
std::int32_t run_dialog(Dialog* d);
void redraw_all();
