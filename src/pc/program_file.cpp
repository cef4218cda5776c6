#include "pc/program_file.h"

#include <climits>
#include <unistd.h>

#include "pc/dos/paths.h"

namespace pc {

std::string program_file(const char* argv0)
{
    // The kernel knows the file the process runs, with every link resolved.
    std::string host(PATH_MAX, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", host.data(), host.size());
    if (length > 0 && static_cast<std::size_t>(length) < host.size())
        host.resize(static_cast<std::size_t>(length));
    else if (argv0 != nullptr)
        host = argv0;
    else
        return {};
    std::string dos_path;
    if (pc::dos::dos_path_from_host(host, dos_path) < 0)
        return {};
    return dos_path;
}

} // namespace pc
