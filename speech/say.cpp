// say: speaks a text file, named by its DOS path, through the loaded speech driver.
#include <cstdio>
#include <string>
#include <vector>

#include "driver_mark.h"
#include "pc/dos/dos.h"
#include "synthesis.h"

namespace {

constexpr std::uint32_t piece_size = 64 * 1024;

const char* open_error_text(int error)
{
    switch (-error) {
    case pc::dos::ERR_FILE_NOT_FOUND: return "file not found";
    case pc::dos::ERR_PATH_NOT_FOUND: return "path not found";
    case pc::dos::ERR_ACCESS_DENIED: return "access denied";
    case pc::dos::ERR_NOT_READY: return "drive not ready";
    default: return "cannot be read";
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("say: which text file? (say FILE)\n", stderr);
        return 1;
    }
    if (!speech::driver_loaded()) {
        std::fputs("say: the SBTALKER speech driver is not loaded (run sbtalker first)\n", stderr);
        return 1;
    }
    const int handle = pc::dos::open_file(argv[1], pc::dos::ACCESS_READ);
    if (handle < 0) {
        std::fprintf(stderr, "say: %s: %s\n", argv[1], open_error_text(handle));
        return 1;
    }
    // The text is spoken a piece at a time, each piece ending at a line break where there is one,
    // so that any length of file takes bounded memory.
    std::string text;
    std::vector<char> buffer(piece_size);
    std::string error;
    bool ok = true;
    for (;;) {
        const std::int64_t n = pc::dos::read_file(handle, buffer.data(), piece_size);
        if (n < 0) {
            error = "read error";
            ok = false;
            break;
        }
        text.append(buffer.data(), static_cast<std::size_t>(n));
        const bool last = n == 0;
        std::size_t cut = last ? text.size() : text.rfind('\n');
        if (cut == std::string::npos)
            cut = text.size() >= piece_size ? text.size() : 0;
        if (cut > 0) {
            if (!speech::speak(std::string_view(text).substr(0, cut), error)) {
                ok = false;
                break;
            }
            text.erase(0, cut);
        }
        if (last)
            break;
    }
    pc::dos::close_file(handle);
    if (!ok) {
        std::fprintf(stderr, "say: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
