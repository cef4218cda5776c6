// libarchive, loaded when cardkit extract first opens a file to see whether it is an archive,
// rather than when cardkit starts: the other commands never map it nor the compression
// libraries it brings.
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace cardkit {

// The libarchive functions cardkit calls.
struct ArchiveLibrary {
    decltype(&::archive_read_new) archive_read_new = nullptr;
    decltype(&::archive_read_free) archive_read_free = nullptr;
    decltype(&::archive_read_support_filter_all) archive_read_support_filter_all = nullptr;
    decltype(&::archive_read_support_format_7zip) archive_read_support_format_7zip = nullptr;
    decltype(&::archive_read_support_format_ar) archive_read_support_format_ar = nullptr;
    decltype(&::archive_read_support_format_cab) archive_read_support_format_cab = nullptr;
    decltype(&::archive_read_support_format_cpio) archive_read_support_format_cpio = nullptr;
    decltype(&::archive_read_support_format_iso9660) archive_read_support_format_iso9660 = nullptr;
    decltype(&::archive_read_support_format_lha) archive_read_support_format_lha = nullptr;
    decltype(&::archive_read_support_format_rar) archive_read_support_format_rar = nullptr;
    decltype(&::archive_read_support_format_rar5) archive_read_support_format_rar5 = nullptr;
    decltype(&::archive_read_support_format_tar) archive_read_support_format_tar = nullptr;
    decltype(&::archive_read_support_format_xar) archive_read_support_format_xar = nullptr;
    decltype(&::archive_read_support_format_zip) archive_read_support_format_zip = nullptr;
    decltype(&::archive_read_support_format_raw) archive_read_support_format_raw = nullptr;
    decltype(&::archive_read_open_fd) archive_read_open_fd = nullptr;
    decltype(&::archive_read_next_header) archive_read_next_header = nullptr;
    decltype(&::archive_read_data) archive_read_data = nullptr;
    decltype(&::archive_error_string) archive_error_string = nullptr;
    decltype(&::archive_filter_count) archive_filter_count = nullptr;
    decltype(&::archive_filter_bytes) archive_filter_bytes = nullptr;
    decltype(&::archive_format) archive_format = nullptr;
    decltype(&::archive_entry_pathname) archive_entry_pathname = nullptr;
    decltype(&::archive_entry_filetype) archive_entry_filetype = nullptr;
    decltype(&::archive_entry_size) archive_entry_size = nullptr;
    decltype(&::archive_entry_size_is_set) archive_entry_size_is_set = nullptr;
    decltype(&::archive_entry_hardlink) archive_entry_hardlink = nullptr;
};

// The library (libarchive.so.13, of Debian's libarchive13), loaded by the first call; nullptr
// when it cannot be loaded.
const ArchiveLibrary* archive_library();

} // namespace cardkit
