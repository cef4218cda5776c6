/*
 * Hands texts to places of limited size: into a caller's buffer whole or not at all, or into a
 * number of cells with dots for what is left out.
 */
#include "controls/text_fit.h"

#include <algorithm>
#include <cstring>

#include "ui/records.h"

std::int16_t copy_text_to(std::string_view text, std::int16_t size, std::intptr_t p2)
{
    char* buffer = p2_pointer<char>(p2);
    if (buffer == nullptr)
        return 0;
    // The terminator counts: 7 characters need a size of 8.
    if (size > 0 && text.size() + 1 > static_cast<std::size_t>(size)) {
        buffer[0] = '\0';
    } else {
        text.copy(buffer, text.size());
        buffer[text.size()] = '\0';
    }
    // The full length is answered even when the buffer got an empty text, so a caller can tell the
    // two apart.
    return static_cast<std::int16_t>(std::min<std::size_t>(text.size(), INT16_MAX));
}

std::string fit_text(std::string_view text, std::size_t width)
{
    constexpr std::string_view dots = "...";
    if (text.size() <= width)
        return std::string(text);
    if (width <= dots.size())
        return std::string(width, '.');
    // A path keeps its head ("C:\", "\" or the first name with its "\") and its longest tail of
    // whole names that still fits.
    const std::size_t first = text.find('\\');
    if (first != std::string_view::npos) {
        const std::string_view head = text.substr(0, first + 1);
        std::string_view best;
        // Tails grow leftwards until one is too long. "C:\A\BB\C.VOC" in 12 cells keeps "\C.VOC"
        // (3 + 3 + 6) and gives "C:\...\C.VOC".
        for (std::size_t j = text.rfind('\\'); j != std::string_view::npos && j > first; j = text.rfind('\\', j - 1)) {
            const std::string_view tail = text.substr(j);
            if (head.size() + dots.size() + tail.size() > width)
                break;
            best = tail;
        }
        if (!best.empty())
            return std::string(head) + std::string(dots) + std::string(best);
    }
    return std::string(dots) + std::string(text.substr(text.size() - (width - dots.size())));
}
