// cardkit's command lines, read the same way for every command: options anywhere among the
// files, "--" ends the options, "-" alone is a file (standard input or output), "--opt=value"
// or "--opt value", "-xVALUE" or "-x VALUE" for a one-letter option, and --help for the
// command's own usage. An option given twice is an error.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cardkit {

struct Option {
    const char* name;  // "--rate", "-o"
    const char* value; // what it takes, as the usage names it ("HZ"); nullptr for a switch
};

struct Arguments {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> given; // option and value, as given
    bool help = false;                                      // --help was asked

    bool has(const char* option) const;
    // The option's value, or nullptr when it was not given.
    const std::string* value(const char* option) const;
};

// "" and the arguments, or what is wrong with them.
std::string parse_arguments(const std::vector<std::string>& words, const std::vector<Option>& options, Arguments& out);

// Numbers as a user types them, and nothing else: decimal digits, no sign, no spaces, no
// hexadecimal. False when the text is not such a number or lies outside [low, high].
bool whole_number(const std::string& text, long low, long high, long& value);
// Digits with at most one decimal point ("2", "0.25", ".5").
bool decimal_number(const std::string& text, double low, double high, double& value);

} // namespace cardkit
