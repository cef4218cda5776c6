// The text buffer shared by the play dialog's Files field and the open-file dialog's Name field.
#pragma once

#include <string>

extern std::string entry_text;
