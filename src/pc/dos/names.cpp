// DOS names of host entries and DOS wildcard matching.
#include "pc/dos/names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <numeric>
#include <unordered_set>

namespace pc::dos {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Letters, digits and the punctuation DOS allows in names; everything else (blanks, control
// characters, bytes of other code pages) would not survive as a DOS name.
bool dos_name_char(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Upper case, allowed characters only (others become "_"), blanks and dots dropped.
std::string alias_part(std::string_view text, std::size_t limit)
{
    std::string out;
    for (char c : text) {
        if (out.size() == limit) break;
        if (c == ' ' || c == '.') continue;
        out += dos_name_char(c) ? upper(c) : '_';
    }
    return out;
}

std::string upper_case(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

// The 8.3 name as DOS keeps it in a directory: eight name and three extension characters,
// padded with blanks; "*" fills the rest of its field with "?".
std::array<char, 11> fcb_form(std::string_view name)
{
    std::array<char, 11> form;
    form.fill(' ');
    if (name == "." || name == "..") {
        std::copy(name.begin(), name.end(), form.begin());
        return form;
    }
    auto fill = [&](std::size_t at, std::size_t width, std::string_view part) {
        for (std::size_t i = 0; i < part.size() && i < width; ++i) {
            if (part[i] == '*') {
                std::fill(form.begin() + at + i, form.begin() + at + width, '?');
                return;
            }
            form[at + i] = upper(part[i]);
        }
    };
    std::size_t dot = name.find('.');
    fill(0, 8, name.substr(0, dot));
    if (dot != std::string_view::npos) fill(8, 3, name.substr(dot + 1));
    return form;
}

} // namespace

bool fits_dos_name(std::string_view name)
{
    std::size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string_view::npos) {
        std::string_view ext = name.substr(dot + 1);
        if (ext.empty() || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) { return c == '.' || dos_name_char(c); });
}

std::vector<std::string> dos_names(const std::vector<std::string>& host_names)
{
    std::vector<std::size_t> order(host_names.size());
    std::iota(order.begin(), order.end(), 0);
    // Directory listings arrive sorted already.
    if (!std::is_sorted(host_names.begin(), host_names.end()))
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });

    std::vector<std::string> names(host_names.size());
    std::unordered_set<std::string> taken;
    taken.reserve(host_names.size() * 2);
    // Names that fit keep themselves; of two that differ only in case the first keeps it.
    for (std::size_t i : order)
        if (fits_dos_name(host_names[i]) && taken.insert(upper_case(host_names[i])).second)
            names[i] = upper_case(host_names[i]);

    std::map<std::string, int> next_number; // per alias stem and extension
    for (std::size_t i : order) {
        if (!names[i].empty()) continue;
        std::string_view host = host_names[i];
        host.remove_prefix(std::min(host.find_first_not_of('.'), host.size()));
        std::size_t dot = host.rfind('.');
        std::string base = alias_part(host.substr(0, dot), 8);
        std::string ext = dot == std::string_view::npos ? "" : alias_part(host.substr(dot + 1), 3);
        if (base.empty()) base = "_";
        int& n = next_number[base + '.' + ext];
        std::string alias;
        do {
            std::string tail = '~' + std::to_string(++n);
            alias = base.substr(0, 8 - tail.size()) + tail + (ext.empty() ? "" : '.' + ext);
        } while (!taken.insert(alias).second);
        names[i] = alias;
    }
    return names;
}

bool has_wildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool matches_pattern(std::string_view pattern, std::string_view dos_name)
{
    std::array<char, 11> want = fcb_form(pattern);
    std::array<char, 11> have = fcb_form(dos_name);
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] != '?' && want[i] != have[i]) return false;
    return true;
}

} // namespace pc::dos
