/*
 * Defines one shared string, which take_field overwrites at each call.
 */
#include "app/entry_text.h"

std::string entry_text;
