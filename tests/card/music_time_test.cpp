// How long music plays: the sequencer walked without a chip (whose ticks the rendering follows,
// see SharedSong in cmf_test), against the event-by-event reading of the track; and the
// driver's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "pc/card/cmf_sequencer.h"
#include "pc/card/music_time.h"
#include "sound/cmf_file.h"
#include "sound/midi_track.h"
#include "sound/sound_test_support.h"

using namespace sound_test;
using namespace pc::card;

namespace {

Bytes music_block(const std::string& song)
{
    const Bytes file = read_bytes(data_file("cmf/" + song));
    sound::CmfHeader h;
    EXPECT_EQ(sound::cmf_check(file.data(), file.size(), h), "");
    return Bytes(file.begin() + h.music_offset, file.end());
}

std::uint64_t track_end(const Bytes& music)
{
    sound::MidiTrackReader t = sound::midi_track(music.data(), music.size());
    sound::MidiTrackEvent e;
    while (sound::midi_next_event(t, e)) {
    }
    return t.tick;
}

// The sequencer and the track reader end the music at the same tick, wherever the data ends.
TEST(MusicTime, TheSequencerAndTheTrackReaderAgree)
{
    std::vector<Bytes> tracks = {music_block("2.cmf"), music_block("sndtrack.cmf"), music_block("michaeld.cmf")};
    const Bytes edges[] = {
        {0x00, 0x90, 60, 100, 0x20, 0x80, 60, 0},                         // no end-of-track event
        {0x00, 0x90, 60, 100, 0x20, 0xFF, 0x2F},                          // end-of-track without its length
        {0x00, 0x90, 60, 100, 0x83},                                      // a delta time cut short
        {0x00, 0x90, 60, 100, 0x30, 0x80, 60},                            // an event cut short
        {0x00, 0x90, 60, 100, 0x10, 0xFF, 0x01, 0x05, 'a', 'b'},         // a meta event past the end
        {0x00, 0x90, 60, 100, 0x10, 0xF0, 0x03, 1, 2},                   // system exclusive past the end
        {0x05, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x04, 50, 0x06, 0xF2, 1, 2, 0x07, 0xFF, 0x2F, 0x00}, // meta, stray byte, song position
        {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0x81, 0x00, 0xFF, 0x2F, 0x00}, // the longest delta time
    };
    tracks.insert(tracks.end(), std::begin(edges), std::end(edges));
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        EXPECT_NEAR(seq_duration(tracks[i], 96, 0), static_cast<double>(track_end(tracks[i])) / 96, 1e-9);
    }
    EXPECT_GT(track_end(tracks[0]), 0u);
}

TEST(MusicTime, TheDriversClockIsTheTimersDivisorOfTheFilesTicks)
{
    // 1193180 / 96 = 12428.96: the timer counts 12428 and ticks a little fast; so at the other
    // rates real files have.
    EXPECT_DOUBLE_EQ(fm_tick_rate(96), 1193180.0 / 12428);
    EXPECT_DOUBLE_EQ(fm_tick_rate(65), 1193180.0 / 18356);
    EXPECT_DOUBLE_EQ(fm_tick_rate(146), 1193180.0 / 8172);
    // Below 19 a second the divisor no longer fits its 16 bits, and only its low bits count.
    EXPECT_DOUBLE_EQ(fm_tick_rate(10), 1193180.0 / (119318 & 0xFFFF));
}

} // namespace
