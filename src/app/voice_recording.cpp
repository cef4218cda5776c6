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
// How long the wait for the driver to let go of the file sleeps between looks.
constexpr double status_poll_seconds = 0.005;

void close_record_file()
{
    pc::dos::close_file(record_handle);
    record_handle = -1;
}

} // namespace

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
    const int handle = pc::dos::create_file(name, 0);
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
        voice_driver_end();
    }
}

void voice_record_box(std::int16_t index)
{
    idle_hook = watch_voice_done;
    message_box(index, "Recording Voice", "Attention!", BUTTONS_STOP_PAUSE_CONTINUE);
    idle_hook = nullptr;
    // The driver writes the word from its own thread once it is done with the file.
    while (voice_status.load() != 0)
        delay_seconds(status_poll_seconds);
    if (voice_error() != 0) {
        std::string text;
        voice_error_text(text);
        message_box(index, text.c_str(), "Recording voice error!", BUTTONS_OK);
    }
    close_record_file();
    voice_driver_end();
}
