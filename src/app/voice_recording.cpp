#include "app/voice_recording.h"

#include "app/record_dialog.h"
#include "app/voice_driver.h"
#include "app/voice_playback.h"
#include "controls/message_box.h"
#include "pc/card/card_interface.h"
#include "pc/dos/dos.h"
#include "ui/console_services.h"
#include "ui/event_loop.h"

std::int16_t record_handle = -1;

namespace {

constexpr std::int16_t buffer_size = 16; // the driver's buffer in 4 KB units

void close_record_file()
{
    pc::dos::close_file(record_handle);
    record_handle = -1;
}

// An existing file is recorded over only when it could be written: DOS refuses to empty a
// read-only file, and a directory is no file at all.
bool may_replace(const std::string& name)
{
    if (pc::dos::get_file_attributes(name) < 0)
        return true;
    const int handle = pc::dos::open_file(name, pc::dos::ACCESS_WRITE);
    if (handle < 0)
        return false;
    pc::dos::close_file(handle);
    return true;
}

// Stops a recording that has just started and forgets the file it went into.
void abandon_recording(const std::string& file)
{
    voice_stop();
    wait_for_voice_end();
    close_record_file();
    pc::dos::delete_file(file);
}

} // namespace

// The recording goes into a new file beside the one named, which takes that name only once the
// input runs: a start that fails, or a signal that ends the program before then, leaves an
// existing file exactly as it was and no new file.
void start_voice_input(const std::string& name, std::string& text)
{
    text.clear();
    if ((card_probe() & CARD_VOICE) == 0) {
        text = "Sound Blaster card not found";
        return;
    }
    if (card_irq_test() == 0) {
        text = "Interrupt Error";
        return;
    }
    if (voice_driver_init(buffer_size) != 0) {
        voice_error_text(text);
        return;
    }
    const pc::dos::PathParts parts = pc::dos::split_path(name);
    std::string new_file;
    const int handle = may_replace(name) ? pc::dos::create_unfinished_file(parts.drive + parts.dir, new_file) : -1;
    if (handle < 0) {
        text = "Create " + name + " file error";
        voice_driver_end();
        return;
    }
    record_handle = static_cast<std::int16_t>(handle);
    voice_speaker(0);
    if (voice_record_file(record_handle, static_cast<std::uint16_t>(sample_rate)) != 0) {
        voice_error_text(text);
        close_record_file();
        pc::dos::delete_file(new_file);
        voice_driver_end();
        return;
    }
    if (pc::dos::rename_file(new_file, name, true) < 0) {
        abandon_recording(new_file);
        text = "Create " + name + " file error";
        voice_driver_end();
    }
}

void voice_record_box(std::int16_t index)
{
    voice_box(index, "Recording Voice", "Recording voice error!");
    close_record_file();
    voice_driver_end();
}
