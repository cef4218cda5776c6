// Any bytes as a voice file, joined to itself and trimmed to a stretch that the bytes choose:
// nothing may read out of bounds or hang, and whatever the file holds, the join must decode to
// its sound twice and the trim to exactly the stretch. Files live in memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "sound/sound_test_support.h"
#include "sound/voc_edit.h"

namespace {

using namespace sound_test;
using namespace sound;

std::map<std::string, Bytes> disk;

struct OpenFile {
    Bytes* bytes;
    std::size_t position = 0;
};

std::int64_t file_read(void* context, void* buffer, std::uint32_t count)
{
    auto& f = *static_cast<OpenFile*>(context);
    const std::size_t n = f.position < f.bytes->size() ? std::min<std::size_t>(count, f.bytes->size() - f.position) : 0;
    std::copy_n(f.bytes->begin() + static_cast<std::ptrdiff_t>(f.position), n, static_cast<std::uint8_t*>(buffer));
    f.position += n;
    return static_cast<std::int64_t>(n);
}

std::int64_t file_write(void* context, const void* buffer, std::uint32_t count)
{
    auto& f = *static_cast<OpenFile*>(context);
    if (f.bytes->size() < f.position + count)
        f.bytes->resize(f.position + count);
    std::copy_n(static_cast<const std::uint8_t*>(buffer), count, f.bytes->begin() + static_cast<std::ptrdiff_t>(f.position));
    f.position += count;
    return count;
}

std::int64_t file_seek(void* context, std::int64_t offset)
{
    static_cast<OpenFile*>(context)->position = static_cast<std::size_t>(offset);
    return offset;
}

ByteStream stream_of(Bytes& bytes) { return ByteStream{new OpenFile{&bytes}, file_read, file_write, file_seek}; }

EditFiles memory_files()
{
    EditFiles f;
    f.open = [](const std::string& name, ByteStream& stream, std::int64_t& length) {
        const auto found = disk.find(name);
        if (found == disk.end())
            return false;
        length = static_cast<std::int64_t>(found->second.size());
        stream = stream_of(found->second);
        return true;
    };
    f.create = [](const std::string& beside, std::string& name, ByteStream& stream) {
        name = beside + ".new";
        stream = stream_of(disk[name]);
        return true;
    };
    f.close = [](const ByteStream& stream) {
        delete static_cast<OpenFile*>(stream.context);
        return true;
    };
    f.replace = [](const std::string& from, const std::string& to) {
        disk[to] = std::move(disk[from]);
        disk.erase(from);
        return true;
    };
    f.remove = [](const std::string& name) { disk.erase(name); };
    f.same = [](const std::string& a, const std::string& b) { return a == b; };
    return f;
}

void require(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A repeat count of 65534 over a long block is a valid file of hours: only files whose
    // whole sound decodes within a bound are checked.
    constexpr std::size_t most_samples = 1u << 16;
    const Bytes file(data, data + size);
    const Decoded decoded = decode(file, true, most_samples);
    if (decoded.open != VocOpen::ok || decoded.all().size() >= most_samples)
        return 0;
    const Sound sound = sound_of(decoded);

    disk.clear();
    disk["IN.VOC"] = file;
    VocEdit join;
    voc_join_start(join, memory_files(), {"IN.VOC", "IN.VOC"}, "JOINED.VOC");
    require(voc_edit_run(join) == EditError::none);
    Sound twice = sound;
    for (const Span& run : sound)
        append(twice, run.rate, run.channels, run.samples.data(), run.samples.size());
    require(sound_of(disk["JOINED.VOC"]) == twice);

    const double length = seconds_of(sound);
    const double from = size > 2 ? length * data[size / 3] / 255 : 0;
    const double to = size > 2 ? from + length * data[size / 2] / 255 : edit_end;
    VocEdit trim;
    voc_trim_start(trim, memory_files(), "IN.VOC", "TRIMMED.VOC", from, to);
    require(voc_edit_run(trim) == EditError::none);
    require(sound_of(disk["TRIMMED.VOC"]) == cut(sound, from, to));
    require(disk.size() == 3); // nothing left behind
    return 0;
}
