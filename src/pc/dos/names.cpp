// DOS names of host entries and DOS wildcard matching.
#include "pc/dos/names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <unordered_set>
#include <utility>

namespace pc::dos {

namespace {

// An alias is up to four characters of the name, "~" and three characters of its hash.
constexpr std::size_t alias_stem_length = 4;
constexpr int alias_hash_length = 3;
// Hashed tries at each width of the tail before it widens (a second clash at one width is rare
// unless the directory is crowded, where more tries only cost time), and how often it can
// widen (to six characters, which leave the stem one).
constexpr std::uint32_t tries_per_width = 2;
constexpr std::uint32_t max_widening = 3;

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

// What an alias is made of: the stem and extension taken from the name, and the hash of the
// whole name, worked out once for all the attempts.
struct AliasParts {
    std::string stem;
    std::string ext;
    std::uint32_t hash = 2166136261u; // FNV-1a
};

void mix(std::uint32_t& hash, unsigned char byte) { hash = (hash ^ byte) * 16777619u; }

AliasParts alias_parts(std::string_view host_name)
{
    AliasParts parts;
    std::string_view host = host_name;
    host.remove_prefix(std::min(host.find_first_not_of('.'), host.size()));
    const std::size_t dot = host.rfind('.');
    parts.stem = alias_part(host.substr(0, dot), alias_stem_length);
    parts.ext = dot == std::string_view::npos ? "" : alias_part(host.substr(dot + 1), 3);
    if (parts.stem.empty()) parts.stem.push_back('_');
    for (char c : host_name) mix(parts.hash, static_cast<unsigned char>(c));
    return parts;
}

// A directory crowded with names of one beginning fills the three-character tails: later
// attempts give the tail a character more and the stem one less, down to a stem of one; past
// those, the tail counts, so that every name finds an alias of its own.
std::string alias_of(const AliasParts& parts, std::uint32_t attempt)
{
    const std::uint32_t widening = std::min(attempt / tries_per_width, max_widening);
    const int tail_length = alias_hash_length + static_cast<int>(widening);
    std::uint32_t value = parts.hash;
    if (attempt >= tries_per_width * (max_widening + 1))
        value = attempt - tries_per_width * (max_widening + 1);
    else
        for (std::uint32_t a = attempt; a != 0; a >>= 8) mix(value, static_cast<unsigned char>(a & 0xFF));

    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string alias(parts.stem, 0, std::min(parts.stem.size(), 7 - static_cast<std::size_t>(tail_length)));
    alias += '~';
    for (int i = 0; i < tail_length; ++i, value /= 36) alias += digits[value % 36];
    if (!parts.ext.empty()) {
        alias += '.';
        alias += parts.ext;
    }
    return alias;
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

    // Every other name gets the alias its own text hashes to. Only when two of them, or one and
    // a real name, meet in one directory does the later one in byte order hash again.
    for (std::size_t i : order) {
        if (!names[i].empty()) continue;
        const AliasParts parts = alias_parts(host_names[i]);
        std::uint32_t attempt = 0;
        std::string alias = alias_of(parts, attempt);
        while (!taken.insert(alias).second) alias = alias_of(parts, ++attempt);
        names[i] = std::move(alias);
    }
    return names;
}

std::string short_alias(std::string_view host_name, std::uint32_t attempt)
{
    return alias_of(alias_parts(host_name), attempt);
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
