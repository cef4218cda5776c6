/*
 * Plays one music file from loading to the last note while the caller waits. The driver is started
 * first, the file is read whole into music_image, its header is checked, and the keyboard is then
 * polled until the driver reports that the music has ended. The driver is given pointers into
 * music_image, so the buffer must stay unchanged until the image has been withdrawn from it.
 */
#include "app/music_playback.h"

#include <algorithm>

#include "app/music_driver.h"
#include "pc/bios.h"
#include "pc/card/card_interface.h"
#include "pc/dos/dos.h"
#include "sound/cmf_file.h"

std::vector<std::uint8_t> music_image;
std::int8_t transpose_offset = 0;

namespace {

constexpr std::uint32_t read_piece = 32768;
constexpr std::int32_t timer_clock_hz = 1193180;

// Keys as the BIOS keyboard answers them: a character, or the scan code in the high byte.
enum : std::uint16_t {
    BIOS_KEY_ESC = 27,
    BIOS_KEY_LEFT = 0x4B00,
    BIOS_KEY_RIGHT = 0x4D00,
};

std::uint16_t header_word(std::size_t offset)
{
    // Low byte first: bytes 0x60 0x00 give 96. There is no bounds check, so the header must have
    // passed cmf_check before this is called.
    return static_cast<std::uint16_t>(music_image[offset] | (music_image[offset + 1] << 8));
}

void transpose_by(int step)
{
    // The sum is cut to eight bits, so it wraps: 127 + 1 becomes -128.
    transpose_offset = static_cast<std::int8_t>(static_cast<std::uint8_t>(transpose_offset + step));
    music_transpose(transpose_offset);
}

} // namespace

bool load_music_image(const std::string& name)
{
    const int handle = pc::dos::open_file(name, pc::dos::ACCESS_READ);
    if (handle < 0)
        return false;
    const std::int64_t length = pc::dos::file_length(handle);
    bool loaded = length >= 0 && length <= static_cast<std::int64_t>(sound::cmf_largest_file);
    if (loaded) {
        music_image.assign(static_cast<std::size_t>(length), 0);
        std::size_t position = 0;
        std::int64_t got = 0;
        // A short piece ends the loop: 40000 bytes arrive as 32768 and 7232. A file of exactly
        // 32768 bytes needs a second pass, where room is 0 and no read is made.
        do {
            const std::size_t room = music_image.size() - position;
            got = room == 0 ? 0 : pc::dos::read_file(handle, music_image.data() + position, std::min<std::size_t>(room, read_piece));
            if (got < 0)
                loaded = false;
            else
                position += static_cast<std::size_t>(got);
        } while (loaded && got == read_piece);
        music_image.resize(position); // a file that shrank while it was read
    }
    pc::dos::close_file(handle);
    if (!loaded)
        music_image = {};
    return loaded;
}

bool start_music()
{
    sound::CmfHeader header;
    if (!sound::cmf_check(music_image.data(), music_image.size(), header).empty())
        return false;
    music_set_image(music_image.data(), music_image.size());
    const std::uint8_t* instruments = music_image.data() + header_word(6);
    const std::uint8_t* music = music_image.data() + header_word(8);
    music_reset();
    const auto ticks_per_second = static_cast<std::int16_t>(header_word(12));
    // Timer counts per music tick, rounded down: 96 ticks per second give 1193180 / 96 = 12428.
    music_set_clock(static_cast<std::uint16_t>(timer_clock_hz / ticks_per_second));
    music_set_tempo_base(sound::cmf_tempo_base(header));
    // An instrument offset of 0 means the file brings no instruments, and the step is skipped.
    if (header_word(6) != 0 && music_set_instruments(instruments, header.instrument_count) != 0)
        return false;
    return music_play(music) == 0;
}

void music_key_loop()
{
    while (music_status() != 0) {
        Regs r;
        // Function 1 only looks for a key. Function 0 would wait on an empty buffer, so it is
        // called only once a key is known to be there.
        r.ax = 0x0100;
        pc::bios::int16(r);
        if (r.zero_flag)
            continue;
        r.ax = 0x0000;
        pc::bios::int16(r);
        // Left arrives as 0x4B00 with a zero low byte and keeps its scan code; a letter is reduced
        // to its character.
        std::uint16_t key = r.al() != 0 ? r.al() : r.ax;
        if (key >= 'a' && key <= 'z')
            key = static_cast<std::uint16_t>(key - 'a' + 'A');
        switch (key) {
        case BIOS_KEY_ESC: music_stop(); break;
        case 'C': music_continue(); break;
        case 'P': music_pause(); break;
        case BIOS_KEY_LEFT: transpose_by(-1); break;
        case BIOS_KEY_RIGHT: transpose_by(+1); break;
        default: break;
        }
    }
}

std::int16_t play_music_file(const std::string& name)
{
    if (music_driver_init() == 0)
        return 0;
    // A file that fails to load leaves this 1, so play_one shows no error for it.
    std::int16_t answer = 1;
    if (load_music_image(name)) {
        if (start_music())
            music_key_loop();
        else
            answer = 0;
        music_set_image(nullptr, 0);
        music_image = {};
    }
    music_driver_end();
    return answer;
}
