// DOS names of host entries and DOS wildcard matching.
#include "pc/dos/names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <unordered_set>

namespace pc::dos {

namespace {

// An alias is up to four characters of the name, "~" and three characters of its hash.
constexpr std::size_t alias_stem_length = 4;
constexpr int alias_hash_length = 3;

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

    // Every other name gets the alias its own text hashes to. Only when two of them, or one and
    // a real name, meet in one directory does the later one in byte order hash again.
    for (std::size_t i : order) {
        if (!names[i].empty()) continue;
        std::uint32_t attempt = 0;
        std::string alias = short_alias(host_names[i], attempt);
        while (!taken.insert(alias).second) alias = short_alias(host_names[i], ++attempt);
        names[i] = std::move(alias);
    }
    return names;
}

std::string short_alias(std::string_view host_name, std::uint32_t attempt)
{
    std::string_view host = host_name;
    host.remove_prefix(std::min(host.find_first_not_of('.'), host.size()));
    const std::size_t dot = host.rfind('.');
    std::string stem = alias_part(host.substr(0, dot), alias_stem_length);
    const std::string ext = dot == std::string_view::npos ? "" : alias_part(host.substr(dot + 1), 3);
    if (stem.empty()) stem = "_";

    // FNV-1a over the whole host name, then over the attempt number for a second try.
    std::uint32_t hash = 2166136261u;
    auto mix = [&hash](unsigned char byte) { hash = (hash ^ byte) * 16777619u; };
    for (char c : host_name) mix(static_cast<unsigned char>(c));
    for (std::uint32_t a = attempt; a != 0; a >>= 8) mix(static_cast<unsigned char>(a & 0xFF));

    static constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string tail = "~";
    for (int i = 0; i < alias_hash_length; ++i, hash /= 36) tail += digits[hash % 36];
    return stem + tail + (ext.empty() ? "" : '.' + ext);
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
