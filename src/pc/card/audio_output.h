// The host's audio output device, shared by the voice driver, the FM music driver, the speaker
// and the speech kit.
#pragma once

namespace pc::audio {

// True once the output device is open and running.
bool output_ready();

} // namespace pc::audio
