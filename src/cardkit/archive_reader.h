// The members of an archive or a disk image that libarchive reads (zip, 7z, rar, lha/lzh, cab,
// tar, cpio, ar, xar, ISO 9660; each also behind gzip, bzip2, xz, lzma, zstd, lz4, compress), and
// of a single file behind one of those compressions, each regular member unpacked into a spool
// file of no name and handed on in the archive's order. LHA archives are unpacked by liblhasa,
// which knows every method of the format.
//
// An archive is outside input: nothing in it decides where anything is written or how much is
// unpacked. A member's path is made safe (a leading "/" dropped, "\" read as "/" as DOS archives
// write it) or, where a ".." would lead out of the archive's folder, the member is passed over;
// links, hard links and devices are passed over; and the limits below stop what would fill the
// disk or take the time of a zip bomb, each with a line that says so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace cardkit {

struct ArchiveLimits {
    std::int64_t member_bytes = std::int64_t{1} << 30; // the most a member may unpack to
    // Unpacked bytes against the bytes of the archive read so far: more than `ratio` times as
    // many, once `ratio_after` bytes are unpacked, is a bomb and ends the archive.
    std::int64_t ratio = 200;
    std::int64_t ratio_after = std::int64_t{64} << 20;
};

struct ArchiveMember {
    std::string path; // inside the archive, made safe: names joined by "/"
    int fd = -1;      // the unpacked member, read with pread
    std::int64_t size = 0;
};

struct ArchiveVisit {
    std::function<void(const ArchiveMember& member)> member;
    // A line about a member or the archive; `failure` when something that holds data was not read.
    std::function<void(const std::string& line, bool failure)> problem;
};

enum class ArchiveRead {
    not_archive, // no archive libarchive reads (or libarchive cannot be loaded): bytes to search as they stand
    read,        // its members were handed on
};

// Reads the regular file open at `fd` (from its start) as an archive. `name` is how messages
// name it (as shown_name shows names); `single_member` names the member of a file that is only compressed (the file's name
// without its compression's extension).
ArchiveRead read_archive(int fd, const std::string& name, const std::string& single_member, const ArchiveLimits& limits,
                         const ArchiveVisit& visit);
// True when read_archive would read the file open at `fd` as an archive.
bool is_archive(int fd);

} // namespace cardkit
