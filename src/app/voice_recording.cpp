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
    voice_box(index, "Recording Voice", "Recording voice error!");
    close_record_file();
    voice_driver_end();
}
