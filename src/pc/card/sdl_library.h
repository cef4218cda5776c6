// SDL2, loaded when the first audio device is opened rather than when the program starts: a
// program that opens no device (cardkit info, render, ...) never maps the library nor the
// dozens it brings with it (X11, Wayland, DRM, PulseAudio, ALSA).
#pragma once

#include <SDL.h>

namespace pc::audio {

// The SDL functions the audio output calls.
struct SdlLibrary {
    decltype(&::SDL_SetHint) SDL_SetHint = nullptr;
    decltype(&::SDL_LogSetOutputFunction) SDL_LogSetOutputFunction = nullptr;
    decltype(&::SDL_InitSubSystem) SDL_InitSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) SDL_QuitSubSystem = nullptr;
    decltype(&::SDL_GetCurrentAudioDriver) SDL_GetCurrentAudioDriver = nullptr;
    decltype(&::SDL_OpenAudioDevice) SDL_OpenAudioDevice = nullptr;
    decltype(&::SDL_CloseAudioDevice) SDL_CloseAudioDevice = nullptr;
    decltype(&::SDL_PauseAudioDevice) SDL_PauseAudioDevice = nullptr;
    decltype(&::SDL_LockAudioDevice) SDL_LockAudioDevice = nullptr;
    decltype(&::SDL_UnlockAudioDevice) SDL_UnlockAudioDevice = nullptr;
};

// The library (libSDL2-2.0.so.0, of Debian's libsdl2-2.0-0), loaded by the first call; nullptr
// when it cannot be loaded, as on a system without SDL2: then no audio device can be opened.
const SdlLibrary* sdl_library();

} // namespace pc::audio
