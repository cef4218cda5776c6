/*
 * Turns code page 437 text into sound in one blocking call. speak starts espeak-ng on first use,
 * opens the audio output and hands over the text as UTF-8; espeak-ng passes the samples back
 * through take_samples. That callback can report a failure to speak only through output_failed, so
 * the flag is cleared before each synthesis and read after the wait for the sound.
 */
#include "synthesis.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include "pc/card/audio_output.h"
#include "pc/console/cp437.h"

namespace speech {

namespace {

// Zero until espeak-ng has started, then its rate in hertz; start_synthesizer also uses it as the
// "already started" flag.
int sample_rate = 0;
bool output_failed = false;

bool start_synthesizer(std::string& error)
{
    if (sample_rate != 0)
        return true;
    espeak_ng_InitializePath(nullptr);
    espeak_ng_ERROR_CONTEXT context = nullptr;
    if (espeak_ng_Initialize(&context) != ENS_OK ||
        espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK) {
        espeak_ng_ClearErrorContext(&context);
        error = "the speech synthesizer cannot start (is its voice data installed?)";
        return false;
    }
    espeak_ng_SetVoiceByName("en");
    sample_rate = espeak_ng_GetSampleRate();
    return true;
}

// Each piece of speech is queued on the audio output as soon as it is made.
int take_samples(short* samples, int count, espeak_EVENT*)
{
    if (samples != nullptr && count > 0 && !output_failed)
        output_failed = !pc::audio::play_samples(samples, static_cast<std::size_t>(count), 1, sample_rate);
    // A non-zero return tells espeak-ng to stop synthesizing.
    return output_failed ? 1 : 0;
}

// A DOS text file's bytes as UTF-8: control bytes become blanks, the rest their code page 437
// characters.
std::string utf8_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\n' || b == '\r' || b == '\t')
            out += static_cast<char>(b);
        else if (b < 0x20 || b == 0x7F)
            out += ' ';
        else
            out += pc::console::cp437_glyph(b);
    }
    return out;
}

} // namespace

bool synthesizer_ready(std::string& error)
{
    return start_synthesizer(error);
}

bool speak(std::string_view text, std::string& error)
{
    if (!start_synthesizer(error))
        return false;
    if (!pc::audio::open_output()) {
        error = "no audio device";
        return false;
    }
    output_failed = false;
    espeak_SetSynthCallback(take_samples);
    const std::string utf8 = utf8_text(text);
    // The size counts the terminating zero byte as well.
    espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    // Synthesis has finished by now, but queued samples may still be playing.
    pc::audio::wait_samples_done();
    if (output_failed) {
        error = "the audio output stopped";
        return false;
    }
    return true;
}

} // namespace speech
