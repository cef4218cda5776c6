#include "controls/file_lister.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "controls/list_box.h"
#include "controls/message_box.h"
#include "controls/text_fit.h"
#include "pc/dos/dos.h"
#include "ui/console_services.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"

std::int16_t current_drive = 0;
std::string current_dir_text;

namespace {

constexpr std::int16_t out_of_memory_with_drives = -12;
constexpr std::int16_t out_of_memory = -13;
constexpr std::uint8_t plain_directory = pc::dos::ATTR_DIRECTORY;

// What a label shows of the current directory. Labels keep a pointer to their text, so this
// is storage that never moves.
std::array<char, 256> shown_dir{};

// The names of the entries that match pattern in the current directory. With the attribute of
// a directory alone, only plain directories count: ".." but not ".", nothing hidden or marked.
std::vector<std::string> directory_entries(const std::string& pattern, std::uint8_t attribute)
{
    std::vector<std::string> names;
    pc::dos::FindData found;
    for (int r = pc::dos::find_first(pattern, attribute, found, pc::dos::FindDetail::names); r == 0;
         r = pc::dos::find_next(found)) {
        if (attribute == plain_directory && (found.attribute != plain_directory || found.name == "."))
            continue;
        names.push_back(found.name);
    }
    return names;
}

std::int16_t floppy_count()
{
    return static_cast<std::int16_t>(((pc::dos::bios_equipment_word() >> 6) & 3) + 1);
}

// The number of drive entries: every drive up to the first that cannot be selected, less the
// phantom B: of a machine with one diskette drive.
std::int16_t count_drives()
{
    current_drive = static_cast<std::int16_t>(pc::dos::get_current_drive());
    const std::int16_t n = select_drive(current_drive);
    std::int16_t k = 1;
    while (k < n) {
        select_drive(k);
        if (pc::dos::get_current_drive() != k)
            break;
        ++k;
    }
    select_drive(current_drive);
    return floppy_count() == 1 ? static_cast<std::int16_t>(k - 1) : k;
}

void add_drive_entries(std::vector<std::string>& names)
{
    const std::int16_t count = count_drives();
    const bool one_diskette = floppy_count() == 1;
    int i = 0;
    for (std::int16_t j = 0; j < count; ++j) {
        names.push_back(std::string("[-") + static_cast<char>('A' + i) + "-]");
        i = (one_diskette && i == 0) ? 2 : i + 1; // no phantom B:
    }
}

bool readable(std::int16_t drive)
{
    pc::dos::DiskSpace space;
    return drive >= 0 && pc::dos::get_free_space(drive, space) == 0;
}

// Selects drive d if it can be read; otherwise goes back to the drive current before and asks
// whether to try again.
void select_readable_drive(std::int16_t index, std::int16_t d)
{
    for (;;) {
        const auto before = static_cast<std::int16_t>(pc::dos::get_current_drive());
        select_drive(d);
        if (readable(d)) {
            current_drive = d;
            return;
        }
        select_drive(before);
        std::string text = "Unable to read from drive A:";
        text[text.size() - 2] = static_cast<char>('A' + d);
        if (message_box(index, text.c_str(), "System Error", BUTTONS_RETRY_CANCEL) != ANSWER_RETRY)
            return;
    }
}

void show_directory(std::int16_t label_id)
{
    const std::int16_t label = find_control(label_id);
    const Control* c = control_at(label);
    if (c == nullptr)
        return;
    const auto width = static_cast<std::size_t>(std::max(c->rect.x2 - c->rect.x1 + 1, 0));
    const std::string shown = fit_text(current_dir_text, std::min(width, shown_dir.size() - 1));
    std::memcpy(shown_dir.data(), shown.c_str(), shown.size() + 1);
    set_control_text(label_id, shown_dir.data());
}

} // namespace

void fill_file_list(std::int16_t index, std::string& path, std::int16_t list_id, std::int16_t label_id,
                    std::uint16_t flags)
{
    const std::int16_t list = find_control(list_id);
    if (list == 0)
        return;
    const pc::dos::PathParts parts = pc::dos::split_path(path);
    current_dir_text = parts.dir;

    // A drive letter names its drive in either case, as everywhere in DOS; anything else is a
    // drive that cannot be read.
    std::int16_t d = current_drive;
    if (!parts.drive.empty()) {
        const auto letter = static_cast<unsigned char>(parts.drive[0]);
        d = static_cast<std::int16_t>((letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter) - 'A');
        select_readable_drive(index, d);
    }
    if (d == current_drive && !parts.dir.empty()) {
        std::string dir = parts.dir;
        if (dir.size() > 1)
            dir.pop_back(); // the trailing backslash
        pc::dos::change_directory(dir); // a failure leaves the current directory listed
    }
    if (label_id != 0 && pc::dos::get_cwd(current_dir_text) == 0)
        show_directory(label_id);

    const std::string pattern = parts.name + parts.ext;
    const bool with_drives = (flags & ADD_DRIVES) != 0;
    try {
        std::vector<std::string> names = directory_entries(pattern, static_cast<std::uint8_t>(flags & 0xFF));
        send_message(list, MSG_LIST_CLEAR, 0, 0);
        if (with_drives)
            add_drive_entries(names);
        list_add_many(list, std::move(names));
    } catch (const std::bad_alloc&) {
        shut_down(with_drives ? out_of_memory_with_drives : out_of_memory);
    }
    send_message(list, MSG_DRAW, 0, 0);
    path = pattern;
}
