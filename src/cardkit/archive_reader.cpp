/*
 * Recognises an archive by letting libarchive try its formats on a descriptor, then the raw format
 * behind a compression, and unpacks the members one at a time. read_archive picks the reader:
 * liblhasa for LHA where it can be used, libarchive otherwise. Both readers wrap their library in
 * a MemberSource and pass each header to unpack_member, which keeps the rules on kinds, paths and
 * limits in one place. An Unpacking carries the byte count and the buffer from member to member.
 * The openings share the descriptor's offset, so each one rewinds it, and an earlier handle must
 * not be read once another is opened.
 */
#include "cardkit/archive_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cardkit/archive_library.h"
#include "cardkit/lhasa_library.h"
#include "cardkit/output_file.h"
#include "cardkit/texts.h"

namespace cardkit {

namespace {

constexpr std::size_t piece = 64 * 1024;

// An archive being read, freed whatever way the reading ends.
struct OpenArchive {
    // Null when libarchive cannot be loaded: open_archive then gives up before it sets `a`, so the
    // destructor does not call through a null library.
    const ArchiveLibrary* lib = archive_library();
    archive* a = nullptr;
    OpenArchive() = default;
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;
    ~OpenArchive()
    {
        if (a)
            lib->archive_read_free(a);
    }
};

// Opens `fd` from its start with every compression and either the archive formats or, for a
// file that is only compressed, the raw format. False when libarchive reads no such thing.
bool open_archive(OpenArchive& open, int fd, bool raw)
{
    const ArchiveLibrary* lib = open.lib;
    // The rewind undoes what an earlier try has read; a descriptor that cannot seek, such as a
    // pipe, fails here.
    if (!lib || ::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    open.a = lib->archive_read_new();
    if (!open.a)
        return false;
    lib->archive_read_support_filter_all(open.a);
    if (raw) {
        lib->archive_read_support_format_raw(open.a);
    } else {
        // Not "all": mtree, a text format, takes plain text files for archives.
        for (const auto format : {lib->archive_read_support_format_7zip, lib->archive_read_support_format_ar,
                                  lib->archive_read_support_format_cab, lib->archive_read_support_format_cpio,
                                  lib->archive_read_support_format_iso9660, lib->archive_read_support_format_lha,
                                  lib->archive_read_support_format_rar, lib->archive_read_support_format_rar5,
                                  lib->archive_read_support_format_tar, lib->archive_read_support_format_xar,
                                  lib->archive_read_support_format_zip})
            format(open.a);
    }
    // libarchive's filter count includes its own plain reading of the file: uncompressed data
    // counts 1, a gzip file 2. Raw mode therefore asks for more than 1, or ordinary files would
    // pass for archives.
    if (lib->archive_read_open_fd(open.a, fd, piece) != ARCHIVE_OK)
        return false;
    // Raw data behind no compression is no archive: it is the file itself.
    return !raw || lib->archive_filter_count(open.a) > 1;
}

// The member's path made safe: names joined by "/", none of them empty, "." or "..". False when
// a ".." would lead out of the archive's folder.
bool safe_path(const std::string& path, std::string& safe)
{
    // Starts with one empty name, so that back() is valid from the first character on. "/a\b/./c"
    // splits into "", "a", "b", "." and "c", and comes out as "a/b/c".
    std::vector<std::string> names(1);
    for (const char c : path) {
        if (c == '/' || c == '\\')
            names.emplace_back();
        else
            names.back() += c;
    }
    safe.clear();
    for (const std::string& name : names) {
        // Any ".." refuses the whole path, even one like "a/../b" that would stay inside. `safe`
        // may by then hold the names before it, so it is of use only when the result is true.
        if (name == "..")
            return false;
        if (name.empty() || name == ".")
            continue;
        safe += (safe.empty() ? "" : "/") + name;
    }
    return true;
}

// Writes until nothing is left, since write may take only part of what it is given: of 65536 bytes
// it may take 40000, and the next round offers the other 25536. A signal that interrupts it only
// repeats the call.
bool write_all(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Only `regular` is unpacked. Folders are dropped without a word; links and devices get a line
// that does not count as a failure.
enum class MemberKind { regular, folder, link, device };

// One archive's members being unpacked, whichever library reads them.
struct Unpacking {
    // Both are references, so the caller's limits and visitor must outlive the Unpacking.
    const ArchiveLimits& limits;
    const ArchiveVisit& visit;
    std::string shown;         // the archive, for messages
    // Counted over the whole archive and not reset between members, so that many small members
    // reach the ratio limit together as one large one would.
    std::int64_t unpacked = 0; // bytes of all its members so far
    std::vector<char> buffer = std::vector<char>(piece);
};

// What reads a member's bytes: the next piece into the buffer (0 at the member's end, negative
// on failure), how many bytes of the archive have been read so far, and why a read failed.
struct MemberSource {
    // Plain function pointers, which the readers fill with lambdas that capture nothing; their
    // state comes in through `context`, a local of the reader, so a MemberSource must not outlive
    // that call.
    std::int64_t (*read)(void* context, char* buffer, std::size_t size);
    std::int64_t (*packed)(void* context);
    std::string (*error)(void* context);
    void* context;
};

// `member` goes on with the next member, also after one that was passed over; `stop` ends the
// archive, for failures that the members after it would share.
enum class Next { member, stop };

// Unpacks one member into a spool file and hands it on, or says why not. `declared` is its
// length as the archive gives it, or -1.
Next unpack_member(Unpacking& u, const std::string& given, MemberKind kind, std::int64_t declared, const MemberSource& source)
{
    const std::string member = u.shown + ": member " + shown_name(given);
    // The checks run from the header alone, before a spool file is made, so a member refused by
    // its kind, path or declared length costs no disk space.
    switch (kind) {
    case MemberKind::regular: break;
    case MemberKind::folder: return Next::member;
    case MemberKind::link: u.visit.problem(member + " is a link: passed over", false); return Next::member;
    case MemberKind::device: u.visit.problem(member + " is a device, FIFO or socket: passed over", false); return Next::member;
    }
    std::string path;
    if (!safe_path(given, path)) {
        u.visit.problem(member + " would lead out of the folder it is unpacked in: passed over", true);
        return Next::member;
    }
    // A path such as "./" or "/" is left with no names at all: there is nothing to call the member
    // by.
    if (path.empty())
        return Next::member;
    const std::string too_large = member + " unpacks to more than " + std::to_string(u.limits.member_bytes >> 20) +
                                  " MB, the most a member may: passed over";
    // Spares the unpacking when the header already admits to too much. The header may be missing
    // or untrue, so the loop below counts the real bytes again.
    if (declared > u.limits.member_bytes) {
        u.visit.problem(too_large, true);
        return Next::member;
    }
    Spool spool;
    if (spool.fd < 0) {
        u.visit.problem(std::string("cannot make a spool file: ") + std::strerror(errno), true);
        return Next::stop;
    }
    std::int64_t size = 0;
    for (;;) {
        const std::int64_t n = source.read(source.context, u.buffer.data(), u.buffer.size());
        if (n == 0)
            break;
        // A fatal error leaves a libarchive handle unusable, so the archive ends; after a lesser
        // one the next header can still be read.
        if (n < 0) {
            u.visit.problem(member + ": " + source.error(source.context), true);
            return n == ARCHIVE_FATAL ? Next::stop : Next::member;
        }
        // Both totals grow before anything is written, so the spool file does not pass
        // member_bytes: the piece that would cross the limit is dropped.
        size += n;
        u.unpacked += n;
        if (size > u.limits.member_bytes) {
            u.visit.problem(too_large, true);
            return Next::member;
        }
        const std::int64_t packed = source.packed(source.context);
        // With the default limits nothing is judged up to 64 MiB unpacked. Just past that, the
        // archive must have yielded about 335,545 bytes (64 MiB / 200) or it is stopped. The 1
        // stands in for a count of zero, which would otherwise make the limit zero.
        if (u.unpacked > u.limits.ratio_after && u.unpacked > u.limits.ratio * std::max<std::int64_t>(packed, 1)) {
            u.visit.problem(u.shown + " unpacks to more than " + std::to_string(u.limits.ratio) +
                                " times its size (a zip bomb?): the rest of it is passed over",
                            true);
            return Next::stop;
        }
        if (!write_all(spool.fd, u.buffer.data(), static_cast<std::size_t>(n))) {
            u.visit.problem("cannot spool " + member + ": " + std::strerror(errno), true);
            return Next::stop;
        }
    }
    // A length of -1 leaves nothing to compare with. For LHA this is the only sign of damage,
    // because its read function reports no errors.
    if (declared >= 0 && size != declared) {
        u.visit.problem(member + ": cut short or damaged (" + std::to_string(size) + " of its " + std::to_string(declared) +
                            " bytes unpacked)",
                        true);
        return Next::member;
    }
    // The visitor gets a bare descriptor from a spool local to this call, with its offset at the
    // end of the member after the writes; hence the reading by pread.
    u.visit.member(ArchiveMember{path, spool.fd, size});
    return Next::member;
}

// Reads an archive libarchive has opened; `single_member` names the member of a raw one.
void read_with_libarchive(Unpacking& u, OpenArchive& open, bool raw, const std::string& single_member)
{
    const ArchiveLibrary* lib = open.lib;
    struct Context {
        const ArchiveLibrary* lib;
        archive* a;
    } context{lib, open.a};
    // The count of bytes read asks for filter -1, the last in the chain, which is the file itself:
    // the ratio is taken against compressed bytes, not against what a decompressor gave out.
    const MemberSource source{
        [](void* c, char* buffer, std::size_t size) -> std::int64_t {
            const auto& x = *static_cast<Context*>(c);
            return x.lib->archive_read_data(x.a, buffer, size);
        },
        [](void* c) -> std::int64_t {
            const auto& x = *static_cast<Context*>(c);
            return x.lib->archive_filter_bytes(x.a, -1);
        },
        [](void* c) -> std::string {
            const auto& x = *static_cast<Context*>(c);
            const char* text = x.lib->archive_error_string(x.a);
            return text ? text : "damaged";
        },
        &context};
    for (int retries = 0;;) {
        archive_entry* entry = nullptr;
        const int got = lib->archive_read_next_header(open.a, &entry);
        if (got == ARCHIVE_EOF)
            return;
        // Up to 99 retries in a row are made; the hundredth falls through to the error below, so a
        // handle that keeps asking for another try cannot hold the loop forever. Each header that
        // is read starts the count again.
        if (got == ARCHIVE_RETRY && ++retries < 100)
            continue;
        if (got != ARCHIVE_OK && got != ARCHIVE_WARN) {
            u.visit.problem(u.shown + ": " + source.error(&context), true);
            return;
        }
        retries = 0;
        const char* pathname = lib->archive_entry_pathname(entry);
        const unsigned type = lib->archive_entry_filetype(entry);
        // The hard link test stands before the regular one because a hard link's entry can have
        // the type of a regular file, and would otherwise be unpacked as one.
        const MemberKind kind = type == AE_IFDIR                                               ? MemberKind::folder
                                : type == AE_IFLNK || lib->archive_entry_hardlink(entry) ? MemberKind::link
                                : type == AE_IFREG                                             ? MemberKind::regular
                                                                                               : MemberKind::device;
        // Some formats give no length in the header, and a compressed stream read raw has none to
        // give: -1 then turns off the comparisons in unpack_member.
        const std::int64_t declared = lib->archive_entry_size_is_set(entry) ? lib->archive_entry_size(entry) : -1;
        // A raw archive has one member without a name of its own, so the caller's name is used. A
        // null path becomes "", which unpack_member drops.
        if (unpack_member(u, raw ? single_member : pathname ? pathname : "", kind, declared, source) == Next::stop)
            return;
    }
}

// Reads an LHA archive with liblhasa, which unpacks every method of the format.
bool read_with_lhasa(Unpacking& u, int fd)
{
    const LhasaLibrary* lib = lhasa_library();
    if (!lib || ::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    // fclose below closes the descriptor it was given, so it gets a duplicate and the caller's
    // stays open. The two share one offset, which is why the rewind of `fd` holds for the stream
    // too.
    std::FILE* file = ::fdopen(::dup(fd), "rb");
    if (!file)
        return false;
    LHAInputStream* stream = lib->lha_input_stream_from_FILE(file);
    LHAReader* reader = stream ? lib->lha_reader_new(stream) : nullptr;
    struct Context {
        const LhasaLibrary* lib;
        LHAReader* reader;
        std::int64_t packed;
    } context{lib, reader, 0};
    const MemberSource source{
        [](void* c, char* buffer, std::size_t size) -> std::int64_t {
            const auto& x = *static_cast<Context*>(c);
            // The count has no sign, so this source never reports a failure: damage shows as a
            // member shorter than its header says.
            return static_cast<std::int64_t>(x.lib->lha_reader_read(x.reader, buffer, size));
        },
        [](void* c) -> std::int64_t { return static_cast<Context*>(c)->packed; },
        [](void*) -> std::string { return "damaged"; },
        &context};
    if (reader) {
        lib->lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);
        while (LHAFileHeader* header = lib->lha_reader_next_file(reader)) {
            // The packed length is added whole before the member's first byte is read, and also
            // for members passed over.
            context.packed += static_cast<std::int64_t>(header->compressed_length);
            const std::string given = std::string(header->path ? header->path : "") + (header->filename ? header->filename : "");
            const MemberKind kind = std::strcmp(header->compress_method, LHA_COMPRESS_TYPE_DIR) == 0 ? MemberKind::folder
                                    : header->symlink_target                                       ? MemberKind::link
                                                                                                   : MemberKind::regular;
            if (unpack_member(u, given, kind, static_cast<std::int64_t>(header->length), source) == Next::stop)
                break;
        }
        // Freed in the reverse order of making: the reader uses the stream, and the stream uses
        // the file.
        lib->lha_reader_free(reader);
    }
    if (stream)
        lib->lha_input_stream_free(stream);
    std::fclose(file);
    // False only when no reader could be made, and so before any member was handed on: the caller
    // can fall back to libarchive without delivering a member twice.
    return reader != nullptr;
}

// True when the archive is in LHA's format, which libarchive knows once it has read a header.
bool is_lha(OpenArchive& open)
{
    archive_entry* entry = nullptr;
    const int got = open.lib->archive_read_next_header(open.a, &entry);
    return (got == ARCHIVE_OK || got == ARCHIVE_WARN) && open.lib->archive_format(open.a) == ARCHIVE_FORMAT_LHA;
}

} // namespace

// Makes the same two tries in the same order as read_archive, so that their answers agree. It
// moves the descriptor's offset.
bool is_archive(int fd)
{
    for (const bool raw : {false, true}) {
        OpenArchive open;
        if (open_archive(open, fd, raw))
            return true;
    }
    return false;
}

ArchiveRead read_archive(int fd, const std::string& name, const std::string& single_member, const ArchiveLimits& limits,
                         const ArchiveVisit& visit)
{
    bool raw = false;
    OpenArchive open;
    if (!open_archive(open, fd, false)) {
        OpenArchive compressed;
        if (!open_archive(compressed, fd, true))
            return ArchiveRead::not_archive;
        // Gives the raw handle to `open` and the failed one to `compressed`, which frees it at the
        // end of this block.
        std::swap(open.a, compressed.a);
        raw = true;
    }
    Unpacking u{limits, visit, name};
    // is_lha uses up the first header, so neither reader can go on from this handle; both start
    // again from the beginning of the file.
    if (!raw && is_lha(open) && read_with_lhasa(u, fd))
        return ArchiveRead::read;
    OpenArchive again; // from the start, after the look at the format
    if (!open_archive(again, fd, raw)) {
        visit.problem(name + ": cannot be read again", true);
        return ArchiveRead::read;
    }
    // Trouble from here on reaches the caller through visit.problem alone; the result stays
    // `read`, even if no member could be unpacked.
    read_with_libarchive(u, again, raw, single_member);
    return ArchiveRead::read;
}

} // namespace cardkit
