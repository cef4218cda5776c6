// The sound-file library's byte streams and files by name, on this machine: DOS handles and
// names for the workbench and the voice driver, host descriptors and paths for cardkit.
#pragma once

#include <string>

#include "sound/byte_stream.h"
#include "sound/voc_edit.h"

namespace pc::card {

// A DOS file handle of the DOS layer.
sound::ByteStream dos_stream(int handle);
// A host file descriptor.
sound::ByteStream host_stream(int fd);
// True when two host paths lead to one existing file.
bool same_host_file(const std::string& a, const std::string& b);

// Files by name: the DOS layer's for the workbench, the host's for cardkit.
sound::EditFiles dos_edit_files();
sound::EditFiles host_edit_files();

} // namespace pc::card
