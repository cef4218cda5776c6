/*
 * Loads a file chunk by chunk into the caller's vector and gives up once the size passes the
 * limit.
 */
#include "cardkit/input_file.h"

#include <fstream>

namespace cardkit {

std::string read_input(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open " + path;
    bytes.clear();
    char buffer[65536];
    // A short last read sets failbit, so gcount decides whether bytes arrived.
    while (bytes.size() <= limit && in.read(buffer, sizeof buffer).gcount() > 0)
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    if (in.bad())
        return "cannot read " + path;
    if (bytes.size() > limit)
        return path + ": too large (over " + std::to_string(limit >> 20) + " MB)";
    return "";
}

} // namespace cardkit
