// The question asked before a file that exists is written over (a recording, a joined or a
// trimmed voice file).
#pragma once

#include <cstdint>
#include <string>

// True when the file name does not exist, or exists and the user answered Yes to "File %s
// already exits, record over?". No and Esc keep the file: the caller then writes nothing.
bool may_write_over(std::int16_t index, const std::string& name);
