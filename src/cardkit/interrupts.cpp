/*
 * Turns SIGINT, SIGTERM and SIGHUP into one flag, which the playing loops poll.
 */
#include "cardkit.h"

namespace cardkit {

volatile std::sig_atomic_t interrupted = 0;

namespace {

void on_interrupt(int) { interrupted = 1; }

} // namespace

void catch_interrupts()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, on_interrupt);
}

} // namespace cardkit
