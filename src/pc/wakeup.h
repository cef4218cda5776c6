// Wakes the event loop from its wait for input. Safe from any thread and from signal handlers:
// the audio thread calls it when a driver's status word changes.
#pragma once

namespace pc {
void wake_event_loop();
}
