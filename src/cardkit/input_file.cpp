/*
 * Reads a command's input through one descriptor, whose first 20 bytes are taken at opening to
 * tell the kind and kept in the InputFile, since a pipe cannot give them twice. From there the
 * input is either copied whole into memory or handed on as a byte stream, and both ways put the
 * kept head back in front of what the descriptor still holds. Problems travel as strings, with ""
 * for success. The edit jobs get a table of file functions that looks in a map of inputs held in
 * memory before it turns to the host's files, so hold_edit_inputs has to run before a job opens
 * such a name.
 */
#include "cardkit/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>

#include "cardkit/texts.h"
#include "pc/card/file_streams.h"

namespace cardkit {

namespace {

// Takes the cause from errno, so it has to be called before another call can change it. Where no
// system call failed, the caller sets errno first, as input_adopt does for a folder.
std::string reason(const char* what, const std::string& name)
{
    return std::string(what) + " " + shown_name(name) + ": " + std::strerror(errno);
}

std::int64_t read_some(int fd, void* buffer, std::size_t count)
{
    // The cap of 1 MiB keeps a size_t count within the 32 bits the stream takes. A read may
    // therefore give less than was asked for, and callers loop until it returns 0.
    const sound::ByteStream stream = pc::card::host_stream(fd);
    return stream.read(stream.context, buffer, static_cast<std::uint32_t>(std::min<std::size_t>(count, 1u << 20)));
}

std::string too_large(const std::string& name, std::size_t limit)
{
    // The shift turns bytes into whole megabytes: 16u << 20 prints as 16.
    return shown_name(name) + ": too large (over " + std::to_string(limit >> 20) + " MB)";
}

// Reads the rest of the input behind what `in.bytes` holds, up to `limit` bytes in all.
std::string read_rest(InputFile& in, std::size_t limit)
{
    std::uint8_t buffer[65536];
    for (;;) {
        const std::int64_t n = read_some(in.fd, buffer, sizeof buffer);
        if (n < 0)
            return reason("cannot read", in.name);
        if (n == 0)
            return "";
        // Tested before the insert, so `bytes` does not grow past the limit. An input of exactly
        // `limit` bytes passes.
        if (in.bytes.size() + static_cast<std::size_t>(n) > limit)
            return too_large(in.name, limit);
        in.bytes.insert(in.bytes.end(), buffer, buffer + n);
    }
}

} // namespace

InputFile::~InputFile()
{
    // Leaves descriptor 0, standard input, open for the process, and skips the -1 of an input that
    // was not opened.
    if (fd > 0)
        ::close(fd);
}

std::string input_open(InputFile& in, const std::string& name)
{
    const int fd = name == "-" ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        in.name = name;
        return reason("cannot open", name);
    }
    return input_adopt(in, name, fd);
}

std::string input_adopt(InputFile& in, const std::string& name, int fd)
{
    // The descriptor is stored before the first check, so the destructor closes it on the error
    // returns below as well.
    in.name = name;
    in.fd = fd;
    struct stat st{};
    if (::fstat(in.fd, &st) != 0)
        return reason("cannot open", name);
    if (S_ISDIR(st.st_mode)) {
        // Opening a folder for reading succeeds, so there is no error from the system to report
        // and errno is set by hand for reason().
        errno = EISDIR;
        return reason("cannot open", name);
    }
    // Standard input from a file stands at the file's start but for an odd script: read
    // through from where it stands.
    in.regular = S_ISREG(st.st_mode) && ::lseek(in.fd, 0, SEEK_CUR) == 0;
    if (in.regular)
        in.length = st.st_size;
    // A pipe may hand over a few bytes at a time, so this repeats until the head is full or the
    // input ends. An input shorter than 20 bytes is no error: head_length just stays smaller.
    while (in.head_length < in.head.size()) {
        const std::int64_t n = read_some(in.fd, in.head.data() + in.head_length, in.head.size() - in.head_length);
        if (n < 0)
            return reason("cannot read", name);
        if (n == 0)
            break;
        in.head_length += static_cast<std::size_t>(n);
    }
    return "";
}

FileKind input_kind(const InputFile& in)
{
    // The voice signature is 19 letters and the byte 1A, exactly the size of the head, so a
    // shorter input cannot match. The music test needs 4 bytes.
    if (in.head_length == 20 && std::memcmp(in.head.data(), "Creative Voice File\x1A", 20) == 0)
        return FileKind::voice;
    if (in.head_length >= 4 && std::memcmp(in.head.data(), "CTMF", 4) == 0)
        return FileKind::music;
    return FileKind::other;
}

std::string input_read_whole(InputFile& in, std::size_t limit)
{
    if (in.held)
        return "";
    // For an input that is not a regular file `length` is still -1, which passes here; read_rest
    // then applies the limit while reading.
    if (in.length > static_cast<std::int64_t>(limit))
        return too_large(in.name, limit);
    // The descriptor already stands behind the head, so the kept bytes go in first and the rest is
    // appended. This relies on no stream having read from the input before.
    in.bytes.assign(in.head.begin(), in.head.begin() + static_cast<std::ptrdiff_t>(in.head_length));
    if (std::string problem = read_rest(in, limit); !problem.empty())
        return problem;
    in.held = true;
    return "";
}

std::string input_hold(InputFile& in, std::size_t limit) { return in.regular ? "" : input_read_whole(in, limit); }

sound::ByteStream input_stream(InputFile& in)
{
    if (in.held) {
        // Each call starts again at position 0. The view points into `in.bytes`, so `in` must
        // outlive the stream and its bytes must stay unchanged, and a new call rewinds a stream
        // made earlier.
        in.memory = sound::MemoryBytes{in.bytes.data(), in.bytes.size(), 0};
        return sound::memory_stream(in.memory);
    }
    // input_adopt has read the head off the descriptor, so it goes back to the start before the
    // host stream takes over.
    if (in.regular) {
        ::lseek(in.fd, 0, SEEK_SET);
        return pc::card::host_stream(in.fd);
    }
    sound::ByteStream stream;
    stream.context = &in;
    stream.read = [](void* context, void* buffer, std::uint32_t count) -> std::int64_t {
        auto& input = *static_cast<InputFile*>(context);
        // A request that meets the head gets no more than what is left of it: asked for 65536
        // bytes, the first read returns 20 and the next goes to the descriptor. The count lives in
        // the InputFile, so a second stream would not give the head again.
        if (input.head_given < input.head_length) {
            const std::size_t n = std::min<std::size_t>(count, input.head_length - input.head_given);
            std::memcpy(buffer, input.head.data() + input.head_given, n);
            input.head_given += n;
            return static_cast<std::int64_t>(n);
        }
        return read_some(input.fd, buffer, count);
    };
    return stream;
}

std::string input_spool(InputFile& in, const Spool& spool)
{
    // errno must still be the one left by the failed making of the spool.
    if (spool.fd < 0)
        return std::string("cannot make a spool file: ") + std::strerror(errno);
    const sound::ByteStream stream = input_stream(in);
    std::uint8_t buffer[65536];
    for (;;) {
        const std::int64_t n = stream.read(stream.context, buffer, sizeof buffer);
        if (n < 0)
            return reason("cannot read", in.name);
        if (n == 0)
            return "";
        // write may take part of the block, so the rest is offered again, also after a signal. A
        // result of 0 sets no errno and is reported as a full disk.
        for (std::int64_t done = 0; done < n;) {
            const ssize_t put = ::write(spool.fd, buffer + done, static_cast<std::size_t>(n - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return std::string("cannot spool ") + shown_name(in.name) + ": " + std::strerror(put < 0 ? errno : ENOSPC);
            done += put;
        }
    }
}

std::string read_input(const std::string& name, std::vector<std::uint8_t>& bytes, std::size_t limit)
{
    InputFile in;
    std::string problem = input_open(in, name);
    if (problem.empty())
        problem = input_read_whole(in, limit);
    // The caller's vector is replaced on success and keeps its contents on failure.
    if (problem.empty())
        bytes = std::move(in.bytes);
    return problem;
}

namespace {

// The inputs held for the edit jobs, by name, and the streams open on them.
std::map<std::string, std::vector<std::uint8_t>> held_inputs;
// A list, because a stream's context is the address of its element here: adding or erasing other
// elements leaves that address valid, which a vector would not.
std::list<sound::MemoryBytes> held_streams;

const sound::EditFiles& host_files()
{
    static const sound::EditFiles files = pc::card::host_edit_files();
    return files;
}

// Every open of a held name gets a position of its own over the same shared bytes, so a job can
// have several streams on one input.
bool open_edit_input(const std::string& name, sound::ByteStream& stream, std::int64_t& length)
{
    const auto held = held_inputs.find(name);
    if (held == held_inputs.end())
        return host_files().open(name, stream, length);
    sound::MemoryBytes& bytes = held_streams.emplace_back(sound::MemoryBytes{held->second.data(), held->second.size(), 0});
    stream = sound::memory_stream(bytes);
    length = static_cast<std::int64_t>(held->second.size());
    return true;
}

bool close_edit_stream(const sound::ByteStream& stream)
{
    // A held stream is known by its context being the address of a list element; what matches none
    // was opened by the host and goes back to it.
    for (auto i = held_streams.begin(); i != held_streams.end(); ++i) {
        if (&*i == stream.context) {
            held_streams.erase(i);
            return true;
        }
    }
    return host_files().close(stream);
}

} // namespace

std::string hold_edit_inputs(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        // A name given twice is read once. A second read of standard input would find it at its
        // end and replace the bytes with nothing.
        if (held_inputs.count(name) != 0)
            continue;
        InputFile in;
        std::string problem = input_open(in, name);
        // "-" is not a name the host knows, whatever it stands for.
        if (problem.empty())
            problem = name == "-" ? input_read_whole(in, largest_held_input) : input_hold(in);
        if (!problem.empty())
            return problem;
        // A regular file is not held: it is closed here when `in` goes out of scope, and the host
        // opens it by name later.
        if (in.held)
            held_inputs[name] = std::move(in.bytes);
    }
    return "";
}

sound::EditFiles edit_files()
{
    // Works on a copy of the host's table. Open and close are replaced together, since close has
    // to recognise the streams this open makes.
    sound::EditFiles files = host_files();
    files.open = open_edit_input;
    files.close = close_edit_stream;
    return files;
}

} // namespace cardkit
