// The question asked before a file that exists is written over (a recording, a joined or a
// trimmed voice file).
#pragma once

#include <cstdint>
#include <string>

enum class Overwrite {
    no_file, // nothing of that name is there: nothing to ask
    agreed,  // the user answered Yes
    refused, // the user answered No or Esc: the file stays as it is
};

// Asks "File %s already exits, record over?" when the file name exists.
Overwrite ask_overwrite(std::int16_t index, const std::string& name);

// True when nothing of that name exists, or the user answered Yes. No and Esc keep the file:
// the caller then writes nothing.
bool may_write_over(std::int16_t index, const std::string& name);
