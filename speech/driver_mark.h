// Whether the speech driver is "loaded": on a PC it stayed resident in memory between the
// commands; here a mark of this user's, which sbtalker sets and remove clears, stands for that.
#pragma once

#include <string>

namespace speech {

// The mark's host path: in XDG_RUNTIME_DIR when set, else in /tmp with the user's id.
std::string mark_path();
bool driver_loaded();
// False when the mark cannot be made (say why in error).
bool load_driver(std::string& error);
void remove_driver();

} // namespace speech
