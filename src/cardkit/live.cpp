// cardkit status, play and record: the card kit driven as the workbench drives it, with keys
// read from standard input (a terminal in raw mode, or a pipe).
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "cardkit/cardkit.h"
#include "cardkit/input_file.h"
#include "cardkit/output_file.h"
#include "cardkit/texts.h"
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

// Keys from standard input, or from the terminal when standard input is the file being played;
// Ctrl-C, SIGTERM and SIGHUP arrive as `interrupted`.
struct Keyboard {
    // Starts as standard input; stays 0 unless the terminal has to be opened by name.
    int fd = 0;
    bool terminal = false;
    bool open = true;
    termios saved{};
    // Standard input that carries the file cannot carry keys too, so they then come from /dev/tty.
    // Without a terminal there `open` is false and playing goes on without keys.
    explicit Keyboard(bool input_is_file)
    {
        catch_interrupts();
        if (input_is_file) {
            fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
            open = fd >= 0;
        }
        // `saved` is filled before anything is changed, and `terminal` is true only if that
        // worked, so the destructor does not write back settings it never read.
        terminal = open && isatty(fd) && tcgetattr(fd, &saved) == 0;
        if (terminal) {
            termios raw = saved;
            // Without ICANON a key arrives without Enter, and without ECHO it is not shown. ISIG
            // is left as it was, so Ctrl-C still raises its signal instead of arriving as a byte.
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            // A read returns as soon as one byte is there, with no timer.
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            tcsetattr(fd, TCSANOW, &raw);
        }
    }
    ~Keyboard()
    {
        if (terminal)
            tcsetattr(fd, TCSANOW, &saved);
        // Closes the terminal opened above, but not standard input (0) or a failed open (-1).
        if (fd > 0)
            ::close(fd);
    }
    // A copy would restore the terminal and close the descriptor a second time.
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;
    // Waits up to timeout_ms for keys; returns them upper-cased, a lone Esc as 27.
    std::vector<int> keys(int timeout_ms)
    {
        std::vector<int> result;
        pollfd p{fd, POLLIN, 0};
        // With no source of keys the wait is slept out, so that the callers' loops keep their pace
        // instead of spinning. A poll broken off by a signal returns an empty list, and the caller
        // then looks at `interrupted`.
        if (!open || poll(&p, 1, timeout_ms) <= 0) {
            if (!open)
                usleep(static_cast<useconds_t>(timeout_ms) * 1000);
            return result;
        }
        unsigned char buffer[64];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            open = false; // the end of a pipe: no more keys
            return result;
        }
        for (ssize_t i = 0; i < n; ++i) {
            int key = buffer[i];
            // For the bytes 27 [ A, i moves to the A, which is not below 0x40, and the loop's own
            // step passes it. For 27 [ 1 ; 5 C the inner loop first skips 1, ; and 5. A 27 that
            // ends the buffer counts as a lone Esc.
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

// The driver gets the address of each of these, so they live as long as the program and are
// atomic. run_voice waits for voice_status to become 0.
std::atomic<std::int16_t> voice_status{0};
std::atomic<std::uint8_t> music_status_byte{0};

bool find_card()
{
    // Asks for the voice part in particular. fail has already printed the message, so callers just
    // return 1.
    if (card_scan() & CARD_VOICE)
        return true;
    fail("Sound Blaster Card not found");
    return false;
}

// Port and interrupt are given before call 3, which starts the driver with them. When this returns
// false, the callers ask call 14 for the error code.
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
int run_voice(double seconds, bool input_is_file)
{
    Keyboard keyboard(input_is_file);
    const auto start = std::chrono::steady_clock::now();
    // Esc, a signal or the time limit only ask the driver to stop. The loop goes on until the
    // status word is 0, so the driver has ended before the caller shuts it down, and the request
    // may be repeated every round until then.
    while (voice_status.load() != 0) {
        for (const int key : keyboard.keys(20)) {
            if (key == 27)
                call_ctvdsk(8);
            else if (key == 'P')
                call_ctvdsk(10);
            else if (key == 'C')
                call_ctvdsk(11);
        }
        // Counted from the start by a clock that does not jump, with pauses included. A `seconds`
        // of 0 means no limit.
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (interrupted || (seconds > 0 && elapsed.count() >= seconds))
            call_ctvdsk(8);
    }
    return call_ctvdsk(14).ax;
}

int play_voice(InputFile& in)
{
    // A voice file may repeat a part of itself: one that cannot seek is held in memory.
    if (const std::string problem = input_hold(in); !problem.empty())
        return fail(problem);
    if (!find_card())
        return 1;
    if (!voice_driver_init())
        return fail(voice_error_message(static_cast<std::uint16_t>(call_ctvdsk(14).ax)));
    call_ctvdsk(4, 1);
    // The stream may read from `in` for as long as the voice plays, so `in` belongs to
    // play_command and outlives this function.
    int error = voice_play_stream(input_stream(in));
    if (error == 0)
        error = run_voice(0, in.name == "-");
    // Made whether or not playing began, since the driver was started above. The error code was
    // fetched before this call.
    call_ctvdsk(9);
    if (error == VOICE_NOT_VOICE_FILE)
        return fail(shown_name(in.name) + ": not a Creative Voice File");
    if (error != 0)
        return fail(voice_error_message(static_cast<std::uint16_t>(error)));
    return 0;
}

int play_music(InputFile& in)
{
    if (const std::string problem = input_read_whole(in, largest_input_file); !problem.empty())
        return fail(problem);
    // The driver is given pointers into these bytes, so they must neither move nor go away until
    // the calls at the end.
    const std::vector<std::uint8_t>& image = in.bytes;
    CmfHeader header;
    // The header is checked before the card is touched; its offsets and counts are used below
    // without another test.
    if (const std::string problem = cmf_check(image.data(), image.size(), header); !problem.empty())
        return fail(shown_name(in.name) + ": " + problem);
    if (!find_card())
        return 1;
    call_fmdrv(-3, static_cast<std::uint16_t>(card_port));
    if (call_fmdrv(-1).carry)
        return fail("FM music driver cannot start");
    // Returns the status address that was set before, which is put back at the end so that the
    // driver does not keep ours.
    void* previous = call_fmdrv(1, 0, 0, &music_status_byte).address;
    fm_music_image(image.data(), image.size());
    call_fmdrv(8);
    // A whole-number division: 96 ticks a second give 1193180 / 96 = 12428.
    call_fmdrv(4, static_cast<std::uint16_t>(1193180 / header.ticks_per_second));
    call_fmdrv(12, cmf_tempo_base(header));
    // An offset of 0 stands for a file without instruments, and the call is left out.
    if (header.instrument_offset != 0)
        call_fmdrv(2, 0, header.instrument_count, image.data() + header.instrument_offset);
    call_fmdrv(6, 0, 0, image.data() + header.music_offset);
    {
        // The enclosing block ends the Keyboard, and so restores the terminal, before the driver
        // is shut down.
        Keyboard keyboard(in.name == "-");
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
    // Withdraws the image, because its bytes are freed when the caller's InputFile goes.
    fm_music_image(nullptr, 0);
    return 0;
}

} // namespace

int status_command(const Arguments&)
{
    const std::uint16_t flags = card_scan();
    // Any part found is enough here, where find_card insists on the voice part.
    if (flags == 0)
        return fail("Sound Blaster Card not found");
    std::printf("Sound Blaster installed at %x hex\n", static_cast<unsigned>(static_cast<std::uint16_t>(card_port)));
    const int irq = card_irq_test();
    if (irq != 0) {
        std::printf("Interrupt IRQ %d is used\n", irq);
        std::printf("Available: ");
        if (flags & CARD_FM_MUSIC) {
            const unsigned version = music_version();
            // The high byte is the main number and the low byte the part after the point, in two
            // digits: 0x0102 prints as 1.02.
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

int play_command(const Arguments& args)
{
    // The environment gives the starting value and --dac overrides it. The mode is set before any
    // playing starts.
    pc::card::DacMode dac = pc::card::dac_from_environment();
    if (const std::string* given = args.value("--dac")) {
        if (!dac_mode(*given, dac))
            return fail("--dac takes clean or card");
    }
    voice_set_dac(dac);
    InputFile in;
    if (const std::string problem = input_open(in, args.files[0]); !problem.empty())
        return fail(problem);
    // The first bytes decide, so the file's name or suffix plays no part.
    switch (input_kind(in)) {
    case FileKind::voice: return play_voice(in);
    case FileKind::music: return play_music(in);
    case FileKind::other: break;
    }
    return fail(shown_name(in.name) + ": not a voice or music file");
}

int record_command(const Arguments& args)
{
    long rate = 0;
    double seconds = 0;
    const std::string* rate_text = args.value("--rate");
    const std::string* seconds_text = args.value("--seconds");
    if (!rate_text)
        return fail("record needs --rate HZ");
    // The options are checked before the card is looked for, so a wrong one fails without touching
    // card or file.
    if (!whole_number(*rate_text, 4000, 44100, rate))
        return fail("--rate takes a whole number of Hz from 4000 to 44100");
    if (seconds_text && !decimal_number(*seconds_text, 0.001, 1e7, seconds))
        return fail("--seconds takes a positive number");
    if (!find_card())
        return 1;
    if (!voice_driver_init())
        return fail(voice_error_message(static_cast<std::uint16_t>(call_ctvdsk(14).ax)));
    // Opened after the card and driver have answered, so that their failure leaves the output
    // alone. From here on each error return has to shut the driver down with call 9.
    OutputFile out;
    if (const std::string problem = output_open(out, args.files[0], true, {}, OutputAccess::in_place); !problem.empty()) {
        call_ctvdsk(9);
        return fail(problem);
    }
    call_ctvdsk(4, 0);
    int error = voice_record_stream(host_stream(out.fd), static_cast<std::uint32_t>(rate));
    if (error != 0) {
        call_ctvdsk(9);
        return fail(voice_error_message(static_cast<std::uint16_t>(error)));
    }
    // Once recording has begun, what was recorded is kept, even when the driver stops on an
    // error (a full disk): the driver leaves a complete voice file.
    error = run_voice(seconds, false);
    // The driver writes through out.fd, so it is shut down before the file is finished.
    call_ctvdsk(9);
    const std::string problem = output_finish(out);
    // The driver's error comes first. That the recording is kept is claimed only if finishing the
    // file worked too.
    if (error != 0)
        return fail(std::string(voice_error_message(static_cast<std::uint16_t>(error))) + (problem.empty() ? "; what was recorded is kept" : ""));
    return problem.empty() ? 0 : fail(problem);
}

} // namespace cardkit
