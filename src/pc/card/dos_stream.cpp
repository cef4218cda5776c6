// Byte streams and files by name over the DOS layer, for the workbench and the voice driver.
#include "pc/card/file_streams.h"

#include <cstdint>

#include "pc/dos/errors.h"
#include "pc/dos/files.h"
#include "pc/dos/paths.h"

namespace pc::card {

namespace {

int handle_of(void* context) { return static_cast<int>(reinterpret_cast<std::intptr_t>(context)); }

// A file that ends where the reading stands was cut short before it was played and plays as far
// as it goes. One that has shrunk below the place the reading reached was cut short while it
// played: the data the driver was playing is gone, which is a read error.
std::int64_t dos_read(void* context, void* buffer, std::uint32_t count)
{
    const int handle = handle_of(context);
    const std::int64_t n = pc::dos::read_file(handle, buffer, count);
    if (n != 0 || count == 0)
        return n;
    const std::int64_t position = pc::dos::seek_file(handle, 0, pc::dos::SEEK_FROM_CURRENT);
    const std::int64_t length = pc::dos::file_length(handle);
    return position >= 0 && length >= 0 && position > length ? -pc::dos::ERR_READ_FAULT : 0;
}

std::int64_t dos_write(void* context, const void* buffer, std::uint32_t count)
{
    return pc::dos::write_file(handle_of(context), buffer, count);
}

std::int64_t dos_seek(void* context, std::int64_t offset)
{
    return pc::dos::seek_file(handle_of(context), offset, pc::dos::SEEK_FROM_START);
}

bool dos_open(const std::string& name, sound::ByteStream& stream, std::int64_t& length)
{
    const int handle = pc::dos::open_file(name, pc::dos::ACCESS_READ);
    if (handle < 0)
        return false;
    length = pc::dos::file_length(handle);
    stream = dos_stream(handle);
    return true;
}

bool dos_create(const std::string& beside, std::string& name, sound::ByteStream& stream)
{
    const pc::dos::PathParts parts = pc::dos::split_path(beside);
    const int handle = pc::dos::create_unfinished_file(parts.drive + parts.dir, name);
    if (handle < 0)
        return false;
    stream = dos_stream(handle);
    return true;
}

bool dos_close(const sound::ByteStream& stream) { return pc::dos::close_file(handle_of(stream.context)) >= 0; }

bool dos_replace(const std::string& from, const std::string& to) { return pc::dos::rename_file(from, to, true) >= 0; }

void dos_remove(const std::string& name) { pc::dos::delete_file(name); }

// One file, whatever names lead to it (a long name and its alias, another case, a link).
bool dos_same(const std::string& a, const std::string& b)
{
    std::string host_a;
    std::string host_b;
    return pc::dos::host_path(a, host_a) == 0 && pc::dos::host_path(b, host_b) == 0 && same_host_file(host_a, host_b);
}

} // namespace

sound::EditFiles dos_edit_files()
{
    return sound::EditFiles{dos_open, dos_create, dos_close, dos_replace, dos_remove, dos_same};
}

sound::ByteStream dos_stream(int handle)
{
    return sound::ByteStream{reinterpret_cast<void*>(static_cast<std::intptr_t>(handle)), dos_read, dos_write, dos_seek};
}

} // namespace pc::card
