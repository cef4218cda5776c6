// A shared library opened at run time, for a library that a program needs for only some of its
// work: a program that does not need it starts without mapping it and all it depends on. The
// library's header still gives the types and the signatures: a plain struct holds a pointer to
// each function the program calls, named as the library names it.
#pragma once

#include <dlfcn.h>

#include <optional>

namespace pc::card {

// Points `function` at the library's function of that name; false when there is none.
template <typename Function>
bool find_function(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// The functions of the library of that soname, which find_all fills in with find_function. The
// library is loaded by the first call and kept until the process ends (a thread of its own may
// run until then); nullptr when it or one of the functions cannot be found. Each library has a
// struct type of its own: what is loaded is kept per type.
template <typename Functions>
const Functions* load_library(const char* soname, bool (*find_all)(void* library, Functions& functions))
{
    static const std::optional<Functions> loaded = [&]() -> std::optional<Functions> {
        void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return std::nullopt;
        Functions functions;
        if (find_all(library, functions))
            return functions;
        dlclose(library);
        return std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

} // namespace pc::card
