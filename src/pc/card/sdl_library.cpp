/*
 * Fills a table of SDL function pointers through the shared loader, which keeps the first call's
 * result, failure included.
 */
#include "pc/card/sdl_library.h"

#include "pc/card/shared_library.h"

namespace pc::audio {

namespace {

bool find_all(void* library, SdlLibrary& sdl)
{
#define VOX_FIND(name) card::find_function(library, #name, sdl.name)
    // The chain stops at the first missing name; load_library then closes the library and returns
    // nullptr.
    return VOX_FIND(SDL_SetHint) && VOX_FIND(SDL_LogSetOutputFunction) && VOX_FIND(SDL_InitSubSystem) &&
           VOX_FIND(SDL_QuitSubSystem) && VOX_FIND(SDL_GetCurrentAudioDriver) && VOX_FIND(SDL_OpenAudioDevice) &&
           VOX_FIND(SDL_CloseAudioDevice) && VOX_FIND(SDL_PauseAudioDevice) && VOX_FIND(SDL_LockAudioDevice) &&
           VOX_FIND(SDL_UnlockAudioDevice);
#undef VOX_FIND
}

} // namespace

const SdlLibrary* sdl_library() { return card::load_library("libSDL2-2.0.so.0", find_all); }

} // namespace pc::audio
