#include "app/voice_playback.h"

#include "app/voice_driver.h"
#include "controls/message_box.h"
#include "controls/text_fit.h"
#include "pc/card/card_interface.h"
#include "pc/card/voice_driver.h"
#include "pc/dos/dos.h"
#include "ui/console_services.h"
#include "ui/event_loop.h"

std::int16_t play_handle = 0;

namespace {

// The driver's buffer in units of 4 KB.
constexpr std::int16_t driver_buffer_size = 16;
// A file name in a message is kept short enough for the box to fit the screen.
constexpr std::size_t longest_name_shown = 50;
// How long the wait for the driver to let go of the file sleeps between looks.
constexpr double status_poll_seconds = 0.005;

} // namespace

void voice_error_text(std::string& text)
{
    const auto code = static_cast<std::uint16_t>(voice_error());
    // A step that failed without a code still needs a message, or it would read as success.
    text = code != 0 ? pc::card::voice_error_message(code) : "Voice driver error";
}

namespace {

// The card checked and the driver ready for output; false with the message in text otherwise.
bool voice_output_ready(std::string& text)
{
    text.clear();
    if ((card_probe() & CARD_VOICE) == 0) {
        text = "Sound Blaster card not found";
        return false;
    }
    if (card_irq_test() == 0) {
        text = "Interrupt error";
        return false;
    }
    if (voice_driver_init(driver_buffer_size) != 0) {
        voice_error_text(text);
        return false;
    }
    return true;
}

void play_from(std::int16_t handle, std::string& text)
{
    play_handle = handle;
    voice_speaker(1);
    if (voice_play_file(play_handle) != 0) {
        voice_error_text(text);
        pc::dos::close_file(play_handle);
        voice_driver_end();
    }
}

} // namespace

void start_voice_output(const std::string& name, std::string& text)
{
    if (!voice_output_ready(text))
        return;
    const int handle = pc::dos::open_file(name, pc::dos::ACCESS_READ);
    if (handle < 0) {
        text = "Open " + fit_text(name, longest_name_shown) + " file error";
        voice_driver_end();
        return;
    }
    play_from(static_cast<std::int16_t>(handle), text);
}

void start_voice_output_from(std::int16_t handle, std::string& text)
{
    if (!voice_output_ready(text)) {
        pc::dos::close_file(handle);
        return;
    }
    play_from(handle, text);
}

void wait_for_voice_end()
{
    // The driver writes the word from its own thread once it is done with the file.
    while (voice_status.load() != 0)
        delay_seconds(status_poll_seconds);
}

void voice_box(std::int16_t index, const char* text, const char* error_title)
{
    idle_hook = watch_voice_done;
    message_box(index, text, "Attention!", BUTTONS_STOP_PAUSE_CONTINUE);
    idle_hook = nullptr;
    wait_for_voice_end();
    if (voice_error() != 0) {
        std::string error;
        voice_error_text(error);
        message_box(index, error.c_str(), error_title, BUTTONS_OK);
    }
}

void voice_play_box(std::int16_t index)
{
    voice_box(index, "Playing voice file", "Playing voice error!");
    pc::dos::close_file(play_handle);
    voice_driver_end();
}
