// Speech from text through espeak-ng: the samples go to the audio output as they are made.
#pragma once

#include <string>
#include <string_view>

namespace speech {

// True when the synthesizer can be started (its voice data is there).
bool synthesizer_ready(std::string& error);
// Speaks text (code page 437) and waits until it has been heard; false with error set when
// there is no audio output or no synthesizer.
bool speak(std::string_view text, std::string& error);

} // namespace speech
