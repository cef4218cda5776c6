// Playing one music file through the card's FM synthesizer: the whole file is loaded into
// memory, the driver is given its instruments and music block at the file's tick rate (and,
// where the file follows them, its tempo events' tick lengths), and a
// key loop of its own reads the keyboard until the music ends: Esc stops, P pauses, C
// continues, Left and Right transpose by a semitone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The loaded file, valid from a successful load to the end of the playback.
extern std::vector<std::uint8_t> music_image;
// The transposition last sent to the driver. Never reset: it carries over from one piece to
// the next, and is sent again only when an arrow key is pressed.
extern std::int8_t transpose_offset;

// Plays the named file to its end. Answers 0 when the music driver could not be started or
// the file is no music file the driver can play (its header points outside it, or gives no
// tick rate); 1 otherwise, also when the file could not be loaded (it is then passed over).
std::int16_t play_music_file(const std::string& name);

// Reads the whole file into music_image; false when it cannot be opened or read, or is larger
// than one block of DOS memory can hold.
bool load_music_image(const std::string& name);
// Hands the driver the instruments and the music block of music_image and starts the music;
// false when the driver refuses them.
bool start_music();
// Reads the BIOS keyboard until the music has ended.
void music_key_loop();
