// DOS names for host names (8.3, upper case, short aliases) and DOS wildcard matching.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

// True when a host name can stand as a DOS name as it is (up to case): one to eight name
// characters, optionally a "." and one to three more, all of them allowed in DOS names.
bool fits_dos_name(std::string_view host_name);

// The DOS names of the entries of one host directory, in the order given. A name that fits
// becomes its upper-case self; one that does not (or that only its case sets apart from a
// name taken already) gets its short alias. The result depends on the set of names alone, not
// on the order they are read in.
std::vector<std::string> dos_names(const std::vector<std::string>& host_names);

// The alias of a host name that does not fit 8.3: up to four characters of its name, "~",
// three characters of a hash of the whole name, and up to three of its extension
// (MYRE~K3F.VOC). It depends on that name alone, so siblings that come and go never move it to
// another file. A later attempt gives another hash, for the rare clash in one directory.
std::string short_alias(std::string_view host_name, std::uint32_t attempt = 0);

// True when text holds "*" or "?".
bool has_wildcards(std::string_view text);
// DOS wildcard matching of an 8.3 name: "?" matches one character (or none at a field's end),
// "*" the rest of the name or extension field; letters match without regard to case.
bool matches_pattern(std::string_view pattern, std::string_view dos_name);

} // namespace pc::dos
