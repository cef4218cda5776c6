// cardkit status, play and record: the card kit driven as the workbench drives it, with keys
// read from standard input (a terminal in raw mode, or a pipe).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "cardkit/cardkit.h"
#include "pc/card/audio_output.h"
#include "pc/card/card_interface.h"
#include "pc/card/driver.h"
#include "pc/card/file_streams.h"
#include "pc/card/voice_driver.h"
#include "sound/cmf_file.h"

namespace cardkit {

namespace {

using namespace pc::card;
using namespace sound;

// Keys from standard input; Ctrl-C, SIGTERM and SIGHUP arrive as `interrupted`.
struct Keyboard {
    // True when standard input is a terminal and its settings are in `saved`; the destructor
    // restores nothing otherwise.
    bool terminal = false;
    // Cleared for good at end of input or on a read error, after which keys() just waits.
    bool open = true;
    termios saved{};
    Keyboard()
    {
        catch_interrupts();
        terminal = isatty(0) && tcgetattr(0, &saved) == 0;
        if (terminal) {
            termios raw = saved;
            // ISIG stays set, so Ctrl-C still raises SIGINT and reaches the loops through
            // `interrupted`, not as a key.
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            tcsetattr(0, TCSANOW, &raw);
        }
    }
    ~Keyboard()
    {
        if (terminal)
            tcsetattr(0, TCSANOW, &saved);
    }
    // Waits up to timeout_ms for keys; returns them upper-cased, a lone Esc as 27.
    std::vector<int> keys(int timeout_ms)
    {
        std::vector<int> result;
        pollfd p{0, POLLIN, 0};
        // A signal can cut poll short with -1; that gives an empty list, and the caller then looks
        // at `interrupted`.
        if (!open || poll(&p, 1, timeout_ms) <= 0) {
            // With input at its end, sleeping out the timeout keeps the caller's loop from
            // spinning while the sound plays on.
            if (!open)
                usleep(static_cast<useconds_t>(timeout_ms) * 1000);
            return result;
        }
        unsigned char buffer[64];
        const ssize_t n = read(0, buffer, sizeof buffer);
        if (n <= 0) {
            open = false; // the end of a pipe: no more keys
            return result;
        }
        for (ssize_t i = 0; i < n; ++i) {
            int key = buffer[i];
            // For the up arrow, 27 '[' 'A', i moves to 'A'; that is not below 0x40, so the inner
            // loop stops at once and the outer ++i steps past it. An Esc with neither '[' nor 'O'
            // after it falls through as key 27.
            if (key == 27 && i + 1 < n && (buffer[i + 1] == '[' || buffer[i + 1] == 'O')) {
                // An escape sequence (arrow keys and the like): skipped whole.
                i += 2;
                while (i < n && buffer[i] < 0x40)
                    ++i;
                continue;
            }
            if (key >= 'a' && key <= 'z')
                key -= 32;
            result.push_back(key);
        }
        return result;
    }
};

// The driver gets this address through function 5 in voice_driver_init; run_voice loops until it
// reads 0.
std::atomic<std::int16_t> voice_status{0};
std::atomic<std::uint8_t> music_status_byte{0};

bool find_card()
{
    if (card_scan() & CARD_VOICE)
        return true;
    fail("Sound Blaster Card not found");
    return false;
}

// Port and interrupt go in before function 3 starts the driver. On false the callers fetch the
// reason with function 14; on true they owe a call of function 9 on every way out.
bool voice_driver_init()
{
    call_ctvdsk(1, static_cast<std::uint16_t>(card_port));
    call_ctvdsk(2, static_cast<std::uint16_t>(card_irq));
    if (call_ctvdsk(3, 16).ax != 0)
        return false;
    call_ctvdsk(5, 0, 0, &voice_status);
    return true;
}

// Runs the voice process until it ends, the time is up, Esc or a signal; P and C pause and
// continue. Returns the driver's error code.
int run_voice(double seconds)
{
    // Lives as long as the loop, so the terminal has its old settings back when the caller prints
    // an error.
    Keyboard keyboard;
    const auto start = std::chrono::steady_clock::now();
    while (voice_status.load() != 0) {
        for (const int key : keyboard.keys(20)) {
            if (key == 27)
                call_ctvdsk(8);
            else if (key == 'P')
                call_ctvdsk(10);
            else if (key == 'C')
                call_ctvdsk(11);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Asking for a stop does not leave the loop: it runs on until the status is 0, repeating
        // the request on each pass. The clock also runs during a pause, and seconds of 0 means no
        // time limit.
        if (interrupted || (seconds > 0 && elapsed.count() >= seconds))
            call_ctvdsk(8);
    }
    return call_ctvdsk(14).ax;
}

int play_voice(const std::string& file)
{
    if (!find_card())
        return 1;
    if (!voice_driver_init())
        return fail(voice_error_message(static_cast<std::uint16_t>(call_ctvdsk(14).ax)));
    // The descriptor has to outlive run_voice, because the stream made from it is in use until the
    // voice process ends.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        call_ctvdsk(9);
        return fail("cannot open " + file);
    }
    // Function 4 takes 1 before playing and 0 before recording.
    call_ctvdsk(4, 1);
    // An error here means nothing was started, so run_voice is skipped and the code goes straight
    // to the clean-up and the message.
    int error = voice_play_stream(host_stream(fd));
    if (error == 0)
        error = run_voice(0);
    ::close(fd);
    call_ctvdsk(9);
    if (error == VOICE_NOT_VOICE_FILE)
        return fail(file + ": not a Creative Voice File");
    if (error != 0)
        return fail(voice_error_message(static_cast<std::uint16_t>(error)));
    return 0;
}

// Checks the whole file before touching the card, so a damaged song is reported even on a machine
// without one. The driver works on pointers into `image`, which must therefore stay unchanged
// until the music has ended.
int play_music(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return fail("cannot read " + file);
    CmfHeader header;
    if (const std::string problem = cmf_check(image.data(), image.size(), header); !problem.empty())
        return fail(file + ": " + problem);
    if (!find_card())
        return 1;
    call_fmdrv(-3, static_cast<std::uint16_t>(card_port));
    if (call_fmdrv(-1).carry)
        return fail("FM music driver cannot start");
    // The address that was set before is kept, to be put back after the driver is shut down.
    void* previous = call_fmdrv(1, 0, 0, &music_status_byte).address;
    fm_music_image(image.data(), image.size());
    call_fmdrv(8);
    // The PC timer's input clock divided by the tick rate gives the timer's divisor: 96 ticks a
    // second give 12428, the fraction dropped.
    call_fmdrv(4, static_cast<std::uint16_t>(1193180 / header.ticks_per_second));
    call_fmdrv(12, cmf_tempo_base(header));
    // An offset of 0 means the file brings no instrument table, and the driver keeps the
    // instruments it has.
    if (header.instrument_offset != 0)
        call_fmdrv(2, 0, header.instrument_count, image.data() + header.instrument_offset);
    // Starts the music, so the tick rate, tempo base and instruments have to be set by now.
    call_fmdrv(6, 0, 0, image.data() + header.music_offset);
    {
        // The inner block ends the keyboard's life, and with it raw mode, before the driver is
        // shut down.
        Keyboard keyboard;
        while (music_status() != 0) {
            for (const int key : keyboard.keys(20)) {
                if (key == 27)
                    call_fmdrv(7);
                else if (key == 'P')
                    call_fmdrv(9);
                else if (key == 'C')
                    call_fmdrv(10);
            }
            if (interrupted)
                call_fmdrv(7);
        }
    }
    call_fmdrv(-2);
    call_fmdrv(1, 0, 0, previous);
    // `image` is freed on return, so the driver must not keep its address.
    fm_music_image(nullptr, 0);
    return 0;
}

} // namespace

// A failed interrupt test is printed as part of the report and still exits with 0; no card at all
// is a failure.
int status_command()
{
    const std::uint16_t flags = card_scan();
    if (flags == 0)
        return fail("Sound Blaster Card not found");
    std::printf("Sound Blaster installed at %x hex\n", static_cast<unsigned>(static_cast<std::uint16_t>(card_port)));
    const int irq = card_irq_test();
    if (irq != 0) {
        std::printf("Interrupt IRQ %d is used\n", irq);
        std::printf("Available: ");
        if (flags & CARD_FM_MUSIC) {
            // Major version in the high byte, minor in the low: 0x0102 prints as 1.02.
            const unsigned version = music_version();
            std::printf(" FM Music %u.%02u", version >> 8, version & 0xFF);
        }
        if (flags & CARD_VOICE)
            std::printf(" Creative Voice");
        std::printf("\n");
    } else {
        std::printf("Error on interrupt\n\n");
    }
    return 0;
}

// The file's first bytes choose the player, not its extension.
int play_command(const std::string& file)
{
    switch (file_kind(file)) {
    case FileKind::voice: return play_voice(file);
    case FileKind::music: return play_music(file);
    case FileKind::unreadable: return fail("cannot open " + file);
    case FileKind::other: break;
    }
    return fail(file + ": not a voice or music file");
}

int record_command(const std::string& file, int rate, double seconds)
{
    if (!find_card())
        return 1;
    if (!voice_driver_init())
        return fail(voice_error_message(static_cast<std::uint16_t>(call_ctvdsk(14).ax)));
    // Opened after the card and driver have answered, since O_TRUNC empties an existing file; a
    // missing card leaves it as it was.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        call_ctvdsk(9);
        return fail("cannot create " + file);
    }
    call_ctvdsk(4, 0);
    int error = voice_record_stream(host_stream(fd), static_cast<std::uint32_t>(rate));
    if (error == 0)
        error = run_voice(seconds);
    // A write error can surface as late as close, so its result is kept and reported, after the
    // driver's own error if there is one.
    const bool closed = ::close(fd) == 0;
    call_ctvdsk(9);
    if (error != 0)
        return fail(voice_error_message(static_cast<std::uint16_t>(error)));
    if (!closed)
        return fail("cannot write " + file);
    return 0;
}

} // namespace cardkit
