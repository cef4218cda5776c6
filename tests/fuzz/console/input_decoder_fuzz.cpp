// Fuzzes key and mouse input: any bytes as a terminal's input, cut into reads by the first byte's
// rhythm, with a pause after some reads. Besides not crashing or hanging, the decoder must never
// keep more than one sequence's limit of bytes, nothing at all after a pause, and must only make
// keys, mouse cells and cursor styles of the ranges the program takes.
#include "pc/console/input_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace pc::console;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t rhythm = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    InputDecoder d;
    std::vector<InputEvent> events;
    std::size_t at = 0;
    for (unsigned read = 0; at < input.size(); ++read) {
        static constexpr std::size_t lengths[4] = {1, 5, 63, 4096};
        const std::size_t length = lengths[(rhythm >> (read % 4 * 2)) & 3];
        decode_input(d, input.substr(at, length), events);
        at += length;
        if (d.pending.size() > 64)
            std::abort();
        if ((rhythm >> (read % 8)) & 1) {
            decode_pause(d, events);
            if (!d.pending.empty())
                std::abort();
        }
    }
    decode_pause(d, events);
    if (!d.pending.empty())
        std::abort();
    for (const InputEvent& e : events) {
        if (e.kind == InputEvent::key && (e.key_code < -255 || e.key_code > 255))
            std::abort();
        if (e.kind == InputEvent::mouse && (e.col < 0 || e.row < 0))
            std::abort();
        if (e.kind == InputEvent::cursor_style && (e.style < no_cursor_style || e.style > 999))
            std::abort();
    }
    return 0;
}
