/*
 * Resolves libarchive's functions by name at run time into a table of pointers, which callers
 * reach through archive_library() instead of linking to the library.
 */
#include "cardkit/archive_library.h"

#include "pc/card/shared_library.h"

namespace cardkit {

namespace {

// The && chain stops at the first name not found, leaving the later pointers null, so the table is
// usable only after true. A field added to ArchiveLibrary needs its lookup here too, or it stays
// null unnoticed.
bool find_all(void* library, ArchiveLibrary& a)
{
// One token gives both the symbol string and the field, so each field must be spelled exactly like
// the exported function.
#define VOX_FIND(name) pc::card::find_function(library, #name, a.name)
    return VOX_FIND(archive_read_new) && VOX_FIND(archive_read_free) && VOX_FIND(archive_read_support_filter_all) &&
           VOX_FIND(archive_read_support_format_7zip) && VOX_FIND(archive_read_support_format_ar) &&
           VOX_FIND(archive_read_support_format_cab) && VOX_FIND(archive_read_support_format_cpio) &&
           VOX_FIND(archive_read_support_format_iso9660) && VOX_FIND(archive_read_support_format_lha) &&
           VOX_FIND(archive_read_support_format_rar) && VOX_FIND(archive_read_support_format_rar5) &&
           VOX_FIND(archive_read_support_format_tar) && VOX_FIND(archive_read_support_format_xar) &&
           VOX_FIND(archive_read_support_format_zip) && VOX_FIND(archive_read_support_format_raw) &&
           VOX_FIND(archive_read_open_fd) && VOX_FIND(archive_read_next_header) && VOX_FIND(archive_read_data) &&
           VOX_FIND(archive_error_string) && VOX_FIND(archive_filter_count) && VOX_FIND(archive_filter_bytes) &&
           VOX_FIND(archive_format) && VOX_FIND(archive_entry_pathname) && VOX_FIND(archive_entry_filetype) &&
           VOX_FIND(archive_entry_size) && VOX_FIND(archive_entry_size_is_set) && VOX_FIND(archive_entry_hardlink);
#undef VOX_FIND
}

} // namespace

// The pointer types come from the headers at compile time, so the soname's 13 must stay in step
// with them.
const ArchiveLibrary* archive_library() { return pc::card::load_library("libarchive.so.13", find_all); }

} // namespace cardkit
