/*
 * Finds the running program's file on the host and uses it in two ways that exclude each other.
 * program_file gives its DOS path when a drive holds it; open_beside_program opens a neighbouring
 * file by host path only when no drive does.
 */
#include "pc/program_file.h"

#include <climits>
#include <cstddef>
#include <unistd.h>

#include "pc/dos/errors.h"
#include "pc/dos/files.h"
#include "pc/dos/paths.h"

namespace pc {

namespace {

// The host path of the running program's file.
std::string host_program_file(const char* argv0)
{
    // The kernel knows the file the process runs, with every link resolved.
    std::string host(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", host.data(), host.size());
    // readlink adds no terminator and cuts a long path silently, so a length that fills the buffer
    // counts as a failure.
    if (length > 0 && static_cast<std::size_t>(length) < host.size()) {
        host.resize(static_cast<std::size_t>(length));
        return host;
    }
    return argv0 != nullptr ? std::string(argv0) : std::string();
}

} // namespace

std::string program_file(const char* argv0)
{
    const std::string host = host_program_file(argv0);
    std::string dos_path;
    if (host.empty() || pc::dos::dos_path_from_host(host, dos_path) < 0)
        return {};
    return dos_path;
}

int open_beside_program(const char* argv0, std::string_view name)
{
    const std::string host = host_program_file(argv0);
    const std::size_t folder_end = host.rfind('/');
    // An argv0 without "/" names no folder. The name must be bare so that the file opened lies
    // directly in the program's folder.
    if (folder_end == std::string::npos || name.empty() || name.find('/') != std::string_view::npos ||
        name == "." || name == "..")
        return -pc::dos::ERR_FILE_NOT_FOUND;
    if (std::string dos_path; pc::dos::dos_path_from_host(host, dos_path) >= 0)
        return -pc::dos::ERR_PATH_NOT_FOUND;
    // The slash is kept: "/opt/tools/voxbench" gives "/opt/tools/".
    return pc::dos::open_host_file(host.substr(0, folder_end + 1) + std::string(name), pc::dos::ACCESS_READ);
}

} // namespace pc
