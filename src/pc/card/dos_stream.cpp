// The voice driver's byte stream over a handle of the DOS layer.
#include "pc/card/byte_stream.h"

#include <cstdint>

#include "pc/dos/files.h"

namespace pc::card {

namespace {

int handle_of(void* context) { return static_cast<int>(reinterpret_cast<std::intptr_t>(context)); }

std::int64_t dos_read(void* context, void* buffer, std::uint32_t count)
{
    return pc::dos::read_file(handle_of(context), buffer, count);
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
