// The voice driver's byte stream over a handle of the DOS layer.
#include "pc/card/byte_stream.h"

#include <cstdint>

#include "pc/dos/errors.h"
#include "pc/dos/files.h"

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

} // namespace

ByteStream dos_stream(int handle)
{
    return ByteStream{reinterpret_cast<void*>(static_cast<std::intptr_t>(handle)), dos_read, dos_write, dos_seek};
}

} // namespace pc::card
