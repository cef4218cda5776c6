#include "pc/card/sdl_library.h"

#include <dlfcn.h>

#include <memory>
#include <optional>

namespace pc::audio {

namespace {

struct CloseLibrary {
    void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, CloseLibrary>;

template <typename Function>
bool find(const LibraryHandle& library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library.get(), name));
    return function != nullptr;
}

std::optional<SdlLibrary> load()
{
    // SDL2's soname, the library of Debian's libsdl2-2.0-0 (which the package depends on).
    LibraryHandle library(dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL));
    if (!library)
        return std::nullopt;
    SdlLibrary sdl;
#define VOX_FIND_SDL(name) find(library, "SDL_" #name, sdl.name)
    const bool found = VOX_FIND_SDL(SetHint) && VOX_FIND_SDL(LogSetOutputFunction) && VOX_FIND_SDL(InitSubSystem) &&
                       VOX_FIND_SDL(QuitSubSystem) && VOX_FIND_SDL(GetCurrentAudioDriver) &&
                       VOX_FIND_SDL(OpenAudioDevice) && VOX_FIND_SDL(CloseAudioDevice) &&
                       VOX_FIND_SDL(PauseAudioDevice) && VOX_FIND_SDL(LockAudioDevice) &&
                       VOX_FIND_SDL(UnlockAudioDevice);
#undef VOX_FIND_SDL
    if (!found)
        return std::nullopt;
    library.release(); // never closed: see sdl_library()
    return sdl;
}

} // namespace

const SdlLibrary* sdl_library()
{
    static const std::optional<SdlLibrary> sdl = load();
    return sdl ? &*sdl : nullptr;
}

} // namespace pc::audio
