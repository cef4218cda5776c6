// The PC speaker as the timer and gate ports leave it: sounding while both gate bits of port
// 61h are set, at the frequency of timer channel 2.
#pragma once

namespace pc::speaker {

struct Tone {
    bool sounding = false;
    double hz = 0.0;
};

// The speaker's state now; read by the audio output from its own thread.
Tone current();

} // namespace pc::speaker
