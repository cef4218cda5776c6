// Start-up, the polling event loop and shut-down.
#pragma once

#include <cstdint>

using IdleRoutine = void (*)();

extern IdleRoutine idle_hook;
extern std::int16_t voice_done_flag;
extern std::int16_t redraw_requested;
extern std::int16_t screen_dirty;

extern int program_argc;
extern char** program_argv;
extern char** program_envp;

// Event codes made by the event reader (they are the numbers of the messages they become).
enum : std::int16_t {
    EVENT_ALT_DOWN = 2,
    EVENT_ALT_UP = 3,
    EVENT_KEY = 5,
    EVENT_VOICE_DONE = 20,
    EVENT_MOUSE_DOWN = 101,
    EVENT_MOUSE_UP = 102,
    EVENT_MOUSE_MOVE = 103,
};

// shut_down's code that suspends instead of ending the process.
constexpr std::int16_t SUSPEND_CODE = 111;

struct Event {
    std::int16_t code = 0;
    std::int16_t parameter = 0;
};

void start_ui();
void run_event_loop(std::int32_t* result);
void wait_for_event(std::int32_t* result);
Event read_event();
void shut_down(std::int16_t code);

// Makes the input state current, so that nothing already in effect is reported, and forgets
// earlier presses.
void synchronise_input();
