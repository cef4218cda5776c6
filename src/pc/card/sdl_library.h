// SDL2, loaded when the first audio device is opened rather than when the program starts: a
// program that opens no device (cardkit info, render, ...) never maps the library nor the
// dozens it brings with it (X11, Wayland, DRM, PulseAudio, ALSA). SDL's headers still give the
// types and the signatures.
#pragma once

#include <SDL.h>

namespace pc::audio {

// The SDL functions the audio output calls, each named as in SDL without its prefix.
struct SdlLibrary {
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_LogSetOutputFunction) LogSetOutputFunction = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_LockAudioDevice) LockAudioDevice = nullptr;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice = nullptr;
};

// The library, loaded by the first call and kept until the process ends (an audio thread may
// run until then); nullptr when it or one of its functions cannot be found, as on a system
// without SDL2: then no audio device can be opened.
const SdlLibrary* sdl_library();

} // namespace pc::audio
