// A stand-in application for testing the window system alone: a full-screen main window whose
// control table each test fills, and a control kind that records every message it gets.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/records.h"

namespace test {

struct Received {
    std::int16_t index;
    std::int16_t message;
    std::int16_t p1;
    std::intptr_t p2;
    bool operator==(const Received&) const = default;
};

// Every message that reached a recording control or the test main window, in order.
extern std::vector<Received> received;

// A control that keeps the focus and records everything; keys go to default processing.
std::int16_t recording_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2);

// Sets the test main window's controls (entries 2 onwards) with command target 1 for each.
// At least one of them must keep the focus.
void set_main_controls(std::vector<Control*> controls);

} // namespace test
