/*
 * Shows a text file in a framed window without holding its text in memory. Loading opens the file
 * and builds an index of where its lines start; each repaint then reads just the visible lines
 * through that index, so the file stays open and belongs together with the index until the next
 * load, open or close. Scrolling changes top_line and sets the thumb of the bar in the next table
 * entry, and a repaint has to follow. Cursor positions are relative to the window's corner, with
 * text rows starting at 1.
 */
#include "controls/text_viewer.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "controls/list_box.h"
#include "controls/scroll_bar.h"
#include "pc/dos/files.h"
#include "ui/console_services.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"
#include "ui/screen.h"

// A handle of 0 stands for no file. The source is set to 0 so that its destructor does not close
// the file that has moved.
DosFile::DosFile(DosFile&& other) noexcept : handle(std::exchange(other.handle, 0)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept
{
    // Without this test a self-move would close the file and keep nothing.
    if (this != &other) {
        close();
        handle = std::exchange(other.handle, 0);
    }
    return *this;
}

DosFile::~DosFile()
{
    close();
}

void DosFile::close()
{
    // The handle is cleared as it is passed on, so a second close does nothing.
    if (handle != 0)
        pc::dos::close_file(std::exchange(handle, 0));
}

namespace {

constexpr std::int16_t out_of_memory = -17;

TextViewer* viewer(std::int16_t index)
{
    return static_cast<TextViewer*>(control_at(index));
}

std::int16_t height(const TextViewer& v)
{
    // Counts both frame lines, so h - 2 rows are left for text.
    return static_cast<std::int16_t>(v.rect.y2 - v.rect.y1 + 1);
}

std::int16_t width(const TextViewer& v)
{
    return static_cast<std::int16_t>(v.rect.x2 - v.rect.x1 + 1);
}

// a * b / c, truncated, without overflow for any line count.
std::int64_t scaled(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // The product is formed in 128 bits, since two large 64-bit factors could overflow before the
    // division.
    __extension__ using wide = __int128;
    return static_cast<std::int64_t>(static_cast<wide>(a) * b / c);
}

void load_file(std::int16_t index, std::int16_t how, std::intptr_t what)
{
    TextViewer* v = viewer(index);
    // The old text is dropped before the new file is tried, so a failed load leaves an empty
    // viewer and not the previous file.
    v->line_count = 0;
    v->top_line = 0;
    v->file.close();
    v->line_index.reset();
    int handle = -1;
    if (how == LOAD_HANDLE)
        handle = static_cast<int>(what);
    else if (const char* path = p2_pointer<const char>(what))
        handle = pc::dos::open_file(path, pc::dos::ACCESS_READ);
    if (handle < 0)
        return; // nothing to show: the window shows only "<EOF>"
    // From here the viewer owns the handle, one passed in with LOAD_HANDLE included, and will
    // close it.
    v->file = DosFile(handle);
    try {
        // The index is built aside and stored when complete. line_count therefore becomes non-zero
        // only when line_index is about to be set, which repaint relies on.
        auto lines = std::make_unique<LineIndex>();
        index_file(*lines, handle);
        v->line_count = lines->line_count;
        v->line_index = std::move(lines);
    } catch (const std::bad_alloc&) {
        shut_down(out_of_memory);
    }
}

// Reads the file's bytes from offset up to end; fewer when the file has shrunk since it was indexed.
std::string read_span(const TextViewer& v, std::uint64_t offset, std::uint64_t end)
{
    // end must not lie before offset, as the difference is unsigned.
    std::string bytes(static_cast<std::size_t>(end - offset), '\0');
    std::int64_t got = 0;
    if (pc::dos::seek_file(v.file.handle, static_cast<std::int64_t>(offset), pc::dos::SEEK_FROM_START) >= 0)
        got = pc::dos::read_file(v.file.handle, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    // A failed seek leaves 0 and a read error may be negative; both end as an empty string.
    bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    return bytes;
}

void repaint(std::int16_t index, bool focused)
{
    const TextViewer& v = *viewer(index);
    const std::int16_t h = height(v);
    if (h < 2)
        return;
    Rect box = v.rect;
    // Focus changes the foreground alone: colour 0x17 with focus colour 0x4E gives 0x1E.
    if (focused)
        box.color = static_cast<std::uint16_t>((v.rect.color & 0xF0) | (v.rect.focus_color & 0x0F));
    draw_box(box, BOX_FRAME | BOX_OPEN_RIGHT, static_cast<std::uint16_t>(index));

    // The shown lines follow each other in the file: one read fetches them all.
    const std::int64_t rows = h - 2;
    // With 20 lines, top_line 15 and 8 rows this is 5; the row after them shows "<EOF>".
    const std::int64_t shown = std::clamp<std::int64_t>(v.line_count - v.top_line, 0, rows);
    std::uint64_t first_offset = 0;
    std::string bytes;
    if (shown > 0) {
        first_offset = line_offset(*v.line_index, v.top_line);
        // The end is the offset of the line after the last one shown, so the index must also
        // answer for line_count itself.
        bytes = read_span(v, first_offset, line_offset(*v.line_index, v.top_line + shown));
    }
    for (std::int16_t row = 1; row <= rows; ++row) {
        const std::int64_t k = v.top_line + row - 1;
        if (k >= v.line_count) {
            char eof[] = "<EOF>";
            control_text_at(index, 1, row, eof);
            return;
        }
        // Index offsets count from the start of the file, the bytes from the first visible line:
        // with first_offset 100, a line at 130 to 150 is bytes 30 to 50. The end is held to what
        // was really read.
        const std::uint64_t from = line_offset(*v.line_index, k) - first_offset;
        const std::uint64_t to = std::min<std::uint64_t>(line_offset(*v.line_index, k + 1) - first_offset, bytes.size());
        if (from >= to)
            return; // nothing could be read: the rows below stay blank
        std::string text = displayed_line(std::string_view(bytes).substr(from, to - from));
        control_text_at(index, 1, row, text.data());
    }
}

void scroll(std::int16_t index, std::int16_t code)
{
    TextViewer& v = *viewer(index);
    const std::int16_t h = height(v);
    const std::int64_t last_top = v.line_count - h + 3;
    // One row less than the window shows, so a line of the old page stays visible.
    const std::int64_t page = h - 3;
    const std::int64_t track = h - 2;
    // This also keeps the divisors of both scaled calls above zero.
    if (last_top <= 0 || track <= 0)
        return; // the whole text fits
    std::int64_t top = v.top_line;
    switch (code) {
    case SCROLL_LINE_BACK: top -= 1; break;
    case SCROLL_LINE_FORWARD: top += 1; break;
    case SCROLL_PAGE_BACK: top -= page; break;
    case SCROLL_PAGE_FORWARD: top += page; break;
    // With 100 lines and height 12, thumb position 5 gives 91 * 5 / 10 = 45.
    case SCROLL_TO_THUMB: top = scaled(last_top, get_scroll_pos(static_cast<std::int16_t>(index + 1)), track); break;
    case SCROLL_HOME: top = 0; break;
    case SCROLL_END: top = last_top; break;
    default: break;
    }
    v.top_line = std::clamp<std::int64_t>(top, 0, last_top);
    if (code != SCROLL_TO_THUMB)
        set_scroll_pos(static_cast<std::int16_t>(index + 1), static_cast<std::int16_t>(scaled(track, v.top_line, last_top)), 1);
}

void move_cursor(const TextViewer& v)
{
    set_cursor_pos(static_cast<std::uint8_t>(v.rect.x1 + v.cursor_col), static_cast<std::uint8_t>(v.rect.y1 + v.cursor_row));
}

// Scrolls, then puts the cursor back to the first text row unless it stands on the last one.
// Keys also arrive from the scroll bar while it has the focus (it passes on what it does not
// know); the viewer then only repaints, so that no cursor shows beside another control's focus.
void key_scroll(std::int16_t index, std::int16_t code)
{
    scroll(index, code);
    if (focus_index == index)
        send_message(index, MSG_FOCUS_IN, 0, 0);
    else
        repaint(index, false);
}

void focus_in(std::int16_t index)
{
    TextViewer& v = *viewer(index);
    const std::int16_t h = height(v);
    // A window without room for text passes the focus on.
    if (h < 2) {
        focus_step(index, 0);
        return;
    }
    set_cursor_shape(0, 7);
    // On the last text row the cursor stays, so that pressing Down there again goes on scrolling.
    // Anywhere else, and after MSG_OPEN has set it to 0, it starts at the first cell.
    if (v.cursor_row != h - 2)
        v.cursor_row = v.cursor_col = 1;
    move_cursor(v);
    repaint(index, true);
}

void key(std::int16_t index, std::int16_t key_code, std::intptr_t p2)
{
    TextViewer& v = *viewer(index);
    switch (key_code) {
    case KEY_UP:
        // The cursor moves within the window first; the text scrolls once it stands on the edge
        // row.
        if (v.cursor_row > 1) {
            --v.cursor_row;
            move_cursor(v);
        } else {
            key_scroll(index, SCROLL_LINE_BACK);
        }
        return;
    case KEY_DOWN:
        if (v.cursor_row < height(v) - 2) {
            ++v.cursor_row;
            move_cursor(v);
        } else {
            key_scroll(index, SCROLL_LINE_FORWARD);
        }
        return;
    case KEY_LEFT:
        if (v.cursor_col > 1) {
            --v.cursor_col;
            move_cursor(v);
        }
        return;
    case KEY_RIGHT:
        // The window has no right frame side, so the last column, width - 1, is open to the
        // cursor.
        if (v.cursor_col < width(v) - 1) {
            ++v.cursor_col;
            move_cursor(v);
        }
        return;
    case KEY_PAGE_UP: key_scroll(index, SCROLL_PAGE_BACK); return;
    case KEY_PAGE_DOWN: key_scroll(index, SCROLL_PAGE_FORWARD); return;
    // A text of any length needs a way to its ends that does not take millions of key presses.
    case KEY_HOME: key_scroll(index, SCROLL_HOME); return;
    case KEY_END: key_scroll(index, SCROLL_END); return;
    case KEY_ENTER:
        // The same sub-code a list box sends for Enter, so the target can treat both controls
        // alike.
        send_message(command_target(index), MSG_COMMAND, v.id, make_p2(0, LIST_CHOSEN));
        return;
    default:
        default_handler(index, MSG_KEY, key_code, p2);
        return;
    }
}

} // namespace

std::int16_t text_viewer_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    TextViewer* v = viewer(index);
    switch (message) {
    case MSG_DRAW:
        claim_rect(v->rect, static_cast<std::uint16_t>(index));
        repaint(index, false);
        return 0;
    case MSG_KEY:
        key(index, p1, p2);
        return 0;
    case MSG_SCROLL_V:
        scroll(index, p1);
        // The request comes from the bar, so the viewer is painted without focus colours.
        repaint(index, false);
        return 0;
    case MSG_FOCUS_OUT:
        hide_cursor();
        repaint(index, false);
        return 0;
    case MSG_FOCUS_IN:
        focus_in(index);
        return 0;
    case MSG_OPEN:
        v->line_count = v->top_line = 0;
        v->cursor_row = v->cursor_col = 0;
        v->file.close();
        v->line_index.reset();
        // The scroll bar that follows sends its requests here.
        if (control_at(static_cast<std::int16_t>(index + 1)) != nullptr && current_dialog->targets != nullptr)
            current_dialog->targets[index + 1] = index;
        return 0;
    case MSG_CLOSE:
        v->line_count = v->top_line = 0;
        v->cursor_row = 0;
        // Closing gives back the file and the index, which the record would otherwise hold after
        // the dialog has ended.
        v->file.close();
        v->line_index.reset();
        return 0;
    case MSG_LOAD_FILE:
        load_file(index, p1, p2);
        // The repaint below shows an unfocused window, so the cursor must not be left blinking in
        // it.
        hide_cursor();
        repaint(index, false);
        return 0;
    case MSG_MOUSE_DOWN:
        if (hit_test(p2, v->rect)) {
            v->cursor_col = low_word(p2);
            v->cursor_row = high_word(p2);
            move_cursor(*v);
        }
        return 0;
    default:
        return default_handler(index, message, p1, p2);
    }
}
