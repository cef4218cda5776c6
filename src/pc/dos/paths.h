// DOS paths: splitting them, and finding what they name on the host.
//
// A DOS path is an optional drive ("C:"), then names separated by "\" or "/"; "." and ".."
// work as usual (".." at a drive's root stays there). Names are looked up without regard to
// case: a name matches a host entry whose own name it is, or whose DOS name (8.3, upper case,
// or the short alias of a longer host name) it is.
#pragma once

#include <string>
#include <string_view>

namespace pc::dos {

// The run time's path split: drive = the first two characters when the second is ":";
// dir = everything up to and including the last "\" or "/"; ext = the name's part from its
// last "." on; name = the rest ("." and ".." are names without extension).
struct PathParts {
    std::string drive;
    std::string dir;
    std::string name;
    std::string ext;
};
PathParts split_path(std::string_view path);

// The host path that a DOS path names. Every directory on the way must exist; the last name
// need not (it is then kept as typed, so this is also where a new file would go).
int host_path(std::string_view dos_path, std::string& host);
// The DOS path ("C:\HOME\ANN\MYRECO~1.VOC") of an existing host path; -ERR_PATH_NOT_FOUND when
// no drive holds it.
int dos_path_from_host(std::string_view host, std::string& dos_path);

} // namespace pc::dos
