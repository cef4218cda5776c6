#include "pc/console/console.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "pc/console/color_mode.h"
#include "pc/console/input_decoder.h"
#include "pc/console/screen_writer.h"
#include "pc/console/terminal.h"
#include "pc/mouse.h"
#include "pc/wakeup.h"

namespace pc::console {

namespace {

using Clock = std::chrono::steady_clock;

// How long an Esc waits for the rest of an escape sequence before it counts as the Esc key.
constexpr auto escape_pause = std::chrono::milliseconds(25);
// How long giving the terminal back waits for answers still due to the questions asked when it
// was taken, so that they do not arrive in the shell's input as typed. Nothing waits for them
// before the first paint.
constexpr auto answer_wait = std::chrono::milliseconds(200);
constexpr int max_rows = 255;
constexpr int mode_columns = 80;

struct State {
    bool headless = false;
    bool entered = false;
    int cols = mode_columns;
    int rows = 25;
    int headless_cols = mode_columns;
    int headless_rows = 25;
    ColorMode headless_colors = ColorMode::indexed;

    ScreenWriter writer;
    std::vector<std::uint8_t> video; // the last image copied, for repaints
    std::string out;

    InputDecoder decoder;
    Clock::time_point last_bytes{};
    std::deque<InputEvent> queue;
    int pending_scan = -1; // the scan code that follows a 0 from read_key
    bool answers_due = false; // the terminal has not answered the questions of the last take
    bool too_small = false;   // the window shrank below the mode: a note shows instead

    std::string headless_output;
    std::function<void()> starved;
    std::function<void()> timed_wait;
};

State s;
// Counts the times input came after all earlier input was taken; never starts again, so that
// the number tells one burst from any other.
std::uint32_t bursts = 0;

void send(std::string& bytes)
{
    if (bytes.empty())
        return;
    if (s.headless)
        s.headless_output += bytes;
    else
        terminal::write_all(bytes);
    bytes.clear();
}

// Keys and mouse changes join the queue; the terminal's answers are taken here and never reach
// the program.
void queue_events(const std::vector<InputEvent>& events)
{
    for (const InputEvent& e : events) {
        switch (e.kind) {
        case InputEvent::cursor_style:
            // Taken only as the answer to the question: before the device attributes, which
            // answer the question after it.
            if (s.answers_due && e.style != no_cursor_style) {
                if (!s.headless)
                    terminal::give_back_cursor_style(e.style);
                s.writer.cursor_styles = true;
                s.writer.shown_cursor_state = -1; // shown again, in its style
            }
            break;
        case InputEvent::attributes:
            s.answers_due = false;
            break;
        default:
            if (s.queue.empty() && s.pending_scan < 0)
                ++bursts;
            s.queue.push_back(e);
            break;
        }
    }
}

void take_input(std::string_view bytes)
{
    std::vector<InputEvent> events;
    decode_input(s.decoder, bytes, events);
    queue_events(events);
    s.last_bytes = Clock::now();
}

void pause_input()
{
    std::vector<InputEvent> events;
    decode_pause(s.decoder, events);
    queue_events(events);
}

// Reads whatever the terminal has sent, without waiting; an escape sequence left unfinished
// for longer than the pause is taken as typed.
void read_available()
{
    if (s.headless)
        return;
    char buffer[4096];
    for (;;) {
        const std::size_t n = terminal::read_some(buffer, sizeof buffer);
        if (n == 0)
            break;
        take_input(std::string_view(buffer, n));
    }
    if (!s.decoder.pending.empty() && Clock::now() - s.last_bytes >= escape_pause)
        pause_input();
}

// After a resize or a return from Ctrl-Z the terminal's contents are unknown: paint it all.
void repaint_if_needed()
{
    if (s.headless)
        return;
    const bool resized = terminal::take_resized();
    const bool continued = terminal::take_continued();
    if (!resized && !continued)
        return;
    if (continued)
        s.answers_due = true; // taking the terminal again asked again
    int term_cols = 0, term_rows = 0;
    terminal::size(term_cols, term_rows);
    s.writer.term_cols = term_cols;
    s.writer.term_rows = term_rows;
    invalidate(s.writer, s.out);
    // Shrunk below the text mode, the screen would show a part of the picture and boxes out of
    // sight: a note says why until the window is big enough again.
    s.too_small = term_cols < s.cols || term_rows < s.rows;
    if (s.too_small) {
        char note[64];
        std::snprintf(note, sizeof note, "The window is smaller than %d x %d", s.cols, s.rows);
        s.out += "\x1b[?25l";
        s.out.append(note, std::min<std::size_t>(std::strlen(note), static_cast<std::size_t>(std::max(term_cols, 0))));
        s.writer.shown_cursor_state = 0;
        s.writer.at_col = s.writer.at_row = -1;
    } else if (!s.video.empty()) {
        paint(s.writer, s.video.data(), s.out);
    }
    send(s.out);
}

// The mouse driver gets the next queued mouse change, if the queue starts with one.
void deliver_one_mouse_change()
{
    if (s.queue.empty() || s.queue.front().kind != InputEvent::mouse)
        return;
    const InputEvent e = s.queue.front();
    s.queue.pop_front();
    pc::mouse::report(e.col, e.row, e.buttons);
}

} // namespace

void enter()
{
    if (s.entered)
        return;
    int term_cols = s.headless_cols, term_rows = s.headless_rows;
    if (!s.headless) {
        if (!terminal::open()) {
            // No terminal at all: there is nothing to draw on.
            std::fputs("voxbench: no terminal to run in\n", stderr);
            std::exit(2);
        }
        terminal::size(term_cols, term_rows);
        terminal::take();
        s.writer.color_mode = color_mode_from_environment();
    } else {
        s.writer.color_mode = s.headless_colors;
    }
    s.answers_due = true;
    const char* term = std::getenv("TERM");
    s.decoder.linux_console = term && std::string_view(term) == "linux";
    s.cols = std::min(term_cols, mode_columns);
    s.rows = std::min(term_rows, max_rows);
    reset_writer(s.writer, s.cols, s.rows, term_cols, term_rows);
    s.writer.cursor_styles = false; // until the terminal tells its own again
    s.writer.cursor_visible = false;
    s.writer.at_col = s.writer.at_row = 0; // the take sequence homes the cursor
    s.writer.shown_cursor_state = 0;
    s.video.clear();
    s.entered = true;
}

void leave()
{
    if (!s.entered)
        return;
    if (!s.headless) {
        const auto until = Clock::now() + answer_wait;
        while (s.answers_due && Clock::now() < until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            terminal::wait(static_cast<int>(left.count()) + 1);
            read_available();
        }
        terminal::give_back();
    }
    s.entered = false;
}

bool active()
{
    return s.entered;
}

int columns()
{
    return s.cols;
}

int rows()
{
    return s.rows;
}

int terminal_columns()
{
    return s.writer.term_cols;
}

int terminal_rows()
{
    return s.writer.term_rows;
}

void copy_to_video(const std::uint8_t* image, std::size_t cells)
{
    if (!s.entered || cells < static_cast<std::size_t>(s.cols) * s.rows)
        return;
    s.video.assign(image, image + static_cast<std::size_t>(s.cols) * s.rows * 2);
    if (s.too_small)
        return;
    paint(s.writer, s.video.data(), s.out);
    send(s.out);
}

void set_cursor_shape(std::uint8_t start, std::uint8_t end)
{
    // Bit 5 of the start line hides the cursor; a cursor that starts high is a block.
    s.writer.cursor_visible = (start & 0x20) == 0;
    s.writer.cursor_block = (start & 0x1F) <= 3 && (end & 0x1F) >= 6;
}

void set_cursor_position(int col, int row)
{
    s.writer.cursor_col = col;
    s.writer.cursor_row = row;
}

bool key_waiting()
{
    if (s.pending_scan >= 0)
        return true;
    if (!s.entered)
        return false;
    read_available();
    return !s.queue.empty() && s.queue.front().kind == InputEvent::key;
}

std::uint8_t read_key()
{
    if (s.pending_scan >= 0) {
        const int scan = s.pending_scan;
        s.pending_scan = -1;
        return static_cast<std::uint8_t>(scan);
    }
    while (!key_waiting())
        pump(-1);
    const int code = s.queue.front().key_code;
    s.queue.pop_front();
    if (code < 0) {
        s.pending_scan = -code;
        return 0;
    }
    return static_cast<std::uint8_t>(code);
}

bool bios_peek_key(int& code)
{
    if (s.pending_scan >= 0) {
        code = -s.pending_scan;
        return true;
    }
    if (!s.entered)
        return false;
    read_available();
    while (!s.queue.empty() && s.queue.front().kind == InputEvent::mouse) {
        const InputEvent e = s.queue.front();
        s.queue.pop_front();
        pc::mouse::report(e.col, e.row, e.buttons);
    }
    if (s.queue.empty())
        return false;
    code = s.queue.front().key_code;
    return true;
}

int bios_read_key()
{
    int code = 0;
    while (!bios_peek_key(code))
        pump(-1);
    if (s.pending_scan >= 0)
        s.pending_scan = -1;
    else
        s.queue.pop_front();
    return code;
}

std::uint8_t keyboard_flags()
{
    return 0;
}

void pump(int timeout_ms)
{
    if (!s.entered)
        return;
    repaint_if_needed();
    if (!s.too_small)
        paint_cursor(s.writer, s.out);
    send(s.out);
    read_available();

    if (s.queue.empty()) {
        if (s.headless) {
            if (timeout_ms < 0) {
                if (s.starved)
                    s.starved();
                if (s.queue.empty())
                    throw input_exhausted{};
            } else {
                if (s.timed_wait)
                    s.timed_wait();
                if (s.queue.empty())
                    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
            }
        } else {
            int wait_ms = timeout_ms;
            if (!s.decoder.pending.empty()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    escape_pause - (Clock::now() - s.last_bytes));
                const int pause_ms = static_cast<int>(std::max<long long>(left.count(), 0));
                wait_ms = wait_ms < 0 ? pause_ms : std::min(wait_ms, pause_ms);
            }
            terminal::wait(wait_ms);
            repaint_if_needed();
            read_available();
        }
    }
    deliver_one_mouse_change();
}

std::uint32_t input_burst()
{
    return bursts;
}

void bell()
{
    std::string b = "\a";
    send(b);
}

void use_headless(int cols, int rows, ColorMode colors)
{
    leave();
    s = State{};
    s.headless = true;
    s.headless_cols = cols;
    s.headless_rows = rows;
    s.headless_colors = colors;
}

void feed(std::string_view terminal_bytes)
{
    // Each feed is one burst from the terminal followed by a pause.
    take_input(terminal_bytes);
    pause_input();
}

std::string take_output()
{
    std::string out;
    out.swap(s.headless_output);
    return out;
}

void on_starved(std::function<void()> callback)
{
    s.starved = std::move(callback);
}

void on_timed_wait(std::function<void()> callback)
{
    s.timed_wait = std::move(callback);
}

} // namespace pc::console

namespace pc {

void wake_event_loop()
{
    pc::console::terminal::wake();
}

} // namespace pc
