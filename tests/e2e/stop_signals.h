// The signals that end the workbench from outside while it works (Ctrl-C typed, a kill, the
// terminal hanging up), for tests that take each in turn.
#pragma once

#include <csignal>
#include <ostream>
#include <vector>

namespace test {

struct StopSignal {
    const char* name;
    int signal;
    friend void PrintTo(const StopSignal& s, std::ostream* os) { *os << "SIG" << s.name; }
};

inline const std::vector<StopSignal> stop_signals = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};

} // namespace test
