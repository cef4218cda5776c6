/*
 * Sorts a command's words into files and options against a table the command supplies, and checks
 * numbers typed as text. parse_arguments stops at the first mistake and returns its message; the
 * values it stores stay text until a command passes them to whole_number or decimal_number.
 */
#include "cardkit/command_line.h"

#include <cstdlib>
#include <cstring>

namespace cardkit {

bool Arguments::has(const char* option) const { return value(option) != nullptr; }

const std::string* Arguments::value(const char* option) const
{
    for (const auto& [name, value] : given)
        if (name == option)
            return &value;
    return nullptr;
}

std::string parse_arguments(const std::vector<std::string>& words, const std::vector<Option>& options, Arguments& out)
{
    out = Arguments{};
    bool options_end = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (options_end || word == "-" || word.empty() || word[0] != '-') {
            out.files.push_back(word);
            continue;
        }
        if (word == "--") {
            options_end = true;
            continue;
        }
        if (word == "--help") {
            out.help = true;
            continue;
        }
        // "--name=value", "--name", "-xVALUE" or "-x".
        const bool long_form = word.rfind("--", 0) == 0;
        const std::size_t equals = long_form ? word.find('=') : std::string::npos;
        // "--rate=8000" splits at index 6 into "--rate" and "8000"; "-ofile" gives "-o" and
        // "file". Without an equals sign the long name is the whole word.
        const std::string name = long_form ? word.substr(0, equals) : word.substr(0, 2);
        const Option* option = nullptr;
        for (const Option& o : options)
            if (name == o.name)
                option = &o;
        if (!option)
            return "unknown option " + (long_form ? name : word);
        if (out.has(option->name))
            return std::string(option->name) + " is given twice";
        std::string value;
        const bool attached = long_form ? equals != std::string::npos : word.size() > 2;
        if (!option->value) {
            if (attached)
                return std::string(option->name) + " takes no value";
        } else if (attached) {
            value = long_form ? word.substr(equals + 1) : word.substr(2);
        } else if (i + 1 < words.size()) {
            // The next word is taken whatever it looks like, so "--from -5" yields "-5" and leaves
            // it to the number check to refuse.
            value = words[++i];
        } else {
            return std::string(option->name) + " takes " + option->value;
        }
        out.given.emplace_back(option->name, value);
    }
    return "";
}

namespace {

bool digits(const char* begin, const char* end)
{
    for (const char* p = begin; p != end; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

} // namespace

bool whole_number(const std::string& text, long low, long high, long& value)
{
    const char* begin = text.c_str();
    // Eighteen digits stay below the largest 64-bit long, so there strtol cannot overflow.
    if (text.empty() || text.size() > 18 || !digits(begin, begin + text.size()))
        return false;
    // Written before the range check, so `value` changes even when the result is false.
    value = std::strtol(begin, nullptr, 10);
    return value >= low && value <= high;
}

bool decimal_number(const std::string& text, double low, double high, double& value)
{
    const char* begin = text.c_str();
    const char* end = begin + text.size();
    const char* point = std::strchr(begin, '.');
    // A point needs a digit on at least one side: "2." and ".5" pass, "." does not. A second
    // point, as in "1.2.3", fails the digit check on what follows the first.
    const bool well_formed = point ? point - begin + 1 < static_cast<std::ptrdiff_t>(text.size()) || point > begin
                                   : !text.empty();
    if (!well_formed || text.size() > 32 || !digits(begin, point ? point : end) || (point && !digits(point + 1, end)))
        return false;
    value = std::strtod(begin, nullptr);
    return value >= low && value <= high;
}

} // namespace cardkit
