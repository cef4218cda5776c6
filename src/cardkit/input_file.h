// A whole input file in memory, up to a size that no file of its kind reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cardkit {

constexpr std::size_t largest_input_file = 16u << 20;

// "" and the file's bytes, or the one line that says why not.
std::string read_input(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit = largest_input_file);

} // namespace cardkit
