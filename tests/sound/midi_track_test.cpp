// Reading a MIDI track event by event, and what a music file holds: its labels and its notes.
#include <gtest/gtest.h>

#include "sound_test_support.h"
#include "sound/cmf_info.h"
#include "sound/midi_track.h"

using namespace sound_test;
using namespace sound;

namespace {

struct Seen {
    std::uint64_t tick;
    std::uint64_t delta;
    std::uint8_t status;
    std::uint8_t data0, data1;
    std::uint8_t meta;
    std::string payload;
    bool operator==(const Seen&) const = default;
    friend void PrintTo(const Seen& s, std::ostream* os)
    {
        *os << "tick " << s.tick << " +" << s.delta << " status " << std::hex << int(s.status) << " " << int(s.data0)
            << " " << int(s.data1) << " meta " << int(s.meta) << " [" << s.payload << "]";
    }
};

std::vector<Seen> events_of(const Bytes& music, std::uint64_t& end)
{
    MidiTrackReader t = midi_track(music.data(), music.size());
    std::vector<Seen> seen;
    MidiTrackEvent e;
    while (midi_next_event(t, e))
        seen.push_back({e.tick, e.delta, e.status, e.data[0], e.data[1], e.meta,
                        std::string(reinterpret_cast<const char*>(e.payload), e.payload_size)});
    end = t.tick;
    return seen;
}

TEST(MidiTrackReader, EventsWithRunningStatusSystemAndMetaEvents)
{
    const Bytes music = {
        0x00, 0x90, 60, 100,             // note on
        0x10, 64, 90,                    // running status
        0x81, 0x00, 0xC3, 5,             // delta 128, program change
        0x00, 7,                         // running status, one data byte
        0x05, 0xFF, 0x51, 0x03, 0x06, 0x66, 0x6C, // set tempo
        0x04, 50,                        // a data byte after a meta event: no status to run on
        0x02, 0xF0, 0x02, 0x7E, 0xF7,    // system exclusive
        0x01, 0xF2, 0x10, 0x20,          // song position
        0x00, 0xE1, 0x00, 0x40,          // pitch bend
        0x03, 0xFF, 0x2F, 0x00,          // end of track
        0x00, 0x90, 1, 1};               // after the end
    std::uint64_t end = 0;
    const std::vector<Seen> seen = events_of(music, end);
    const std::vector<Seen> expected = {
        {0, 0, 0x90, 60, 100, 0, ""},         {16, 16, 0x90, 64, 90, 0, ""},
        {144, 128, 0xC3, 5, 0, 0, ""},        {144, 0, 0xC3, 7, 0, 0, ""},
        {149, 5, 0xFF, 0, 0, 0x51, "\x06\x66\x6C"},
        {155, 6, 0xF0, 0, 0, 0, "\x7E\xF7"},  // the stray byte's time passes
        {156, 1, 0xF2, 0x10, 0x20, 0, ""},    {156, 0, 0xE1, 0x00, 0x40, 0, ""},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(end, 159u);
}

TEST(MidiTrackReader, EndsWhereTheDataEnds)
{
    struct Case {
        const char* what;
        Bytes music;
        std::size_t events;
        std::uint64_t end;
    };
    const Case cases[] = {
        {"no end-of-track event", {0x00, 0x90, 60, 100, 0x20, 0x80, 60, 0}, 2, 0x20},
        {"an end-of-track event without its length byte", {0x00, 0x90, 60, 100, 0x20, 0xFF, 0x2F}, 1, 0x20},
        {"a delta time cut short", {0x00, 0x90, 60, 100, 0x83}, 1, 0},
        {"an event cut short after its delta time", {0x00, 0x90, 60, 100, 0x30, 0x80, 60}, 1, 0x30},
        {"a meta event reaching the end", {0x00, 0x90, 60, 100, 0x10, 0xFF, 0x01, 0x05, 'a', 'b'}, 1, 0x10},
        {"a four-byte delta time", {0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100}, 1, 0x0FFFFFFF},
        {"nothing", {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint64_t end = 0;
        EXPECT_EQ(events_of(c.music, end).size(), c.events);
        EXPECT_EQ(end, c.end);
    }
}

// A music file: header, instruments, music block, and labels placed by the test.
Bytes music_file(std::uint16_t version, const Bytes& music, std::uint16_t instruments = 2)
{
    Bytes f = cat({{'C', 'T', 'M', 'F'}, le16(version), le16(40), le16(static_cast<unsigned>(40 + 16 * instruments)),
                   le16(48), le16(96), le16(0), le16(0), le16(0), Bytes(16, 0), le16(instruments), le16(120)});
    f.resize(40 + 16 * instruments, 0x11);
    return cat({f, music});
}

void set_label(Bytes& f, CmfLabelKind kind, std::uint16_t offset)
{
    f[14 + 2 * kind] = static_cast<std::uint8_t>(offset);
    f[15 + 2 * kind] = static_cast<std::uint8_t>(offset >> 8);
}

TEST(CmfInfo, LabelsAreShownOnlyWhereTheyLieInsideTheFile)
{
    // Texts between the header and the instruments, the last one without its zero.
    Bytes f = music_file(0x0101, {0x00, 0xFF, 0x2F, 0x00}, 1);
    const Bytes texts = {'S', 'o', 'n', 'g', 0, 'M', 0x8E, 0, 'n', 'o', ' ', 'e', 'n', 'd'};
    f.insert(f.begin() + 40, texts.begin(), texts.end());
    const auto instruments = static_cast<std::uint16_t>(40 + texts.size());
    f[6] = static_cast<std::uint8_t>(instruments);
    f[8] = static_cast<std::uint8_t>(instruments + 16);
    struct Case {
        std::uint16_t offset;
        bool present;
        std::string text;
    };
    const Case cases[] = {
        {40, true, "Song"},           {45, true, "M\x8E"},
        {48, true, "no end"},         // ends where the instruments start
        {0, false, ""},               {20, false, ""},                  // in the header
        {instruments, false, ""},     {static_cast<std::uint16_t>(instruments + 16), false, ""}, // instruments, music
        {static_cast<std::uint16_t>(f.size()), false, ""}, {24320, false, ""},                  // past the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        set_label(f, CMF_COMPOSER, c.offset);
        CmfHeader h;
        ASSERT_EQ(cmf_check(f.data(), f.size(), h), "");
        const CmfLabel label = cmf_label(f.data(), f.size(), h, CMF_COMPOSER);
        EXPECT_EQ(label.offset, c.offset);
        EXPECT_EQ(label.present, c.present);
        EXPECT_EQ(label.text, c.text);
    }
}

TEST(CmfInfo, NotesChannelsRhythmModeAndTempoEvents)
{
    const Bytes music = {
        0x00, 0x90, 60, 100, 0x00, 0x91, 62, 100, 0x00, 0x9B, 36, 100, // channel 12 before rhythm mode: melodic
        0x10, 0x91, 62, 0,                                           // a note off, not a note
        0x00, 0xB0, 0x67, 0x01,                                      // rhythm mode on
        0x00, 0x9B, 36, 100, 0x00, 0x9F, 42, 90,                     // bass drum, hi-hat
        0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
        0x08, 0xB0, 0x67, 0x00,                                      // rhythm mode off
        0x00, 0x9E, 50, 100,                                         // channel 15, melodic again
        0x20, 0xFF, 0x2F, 0x00};
    const Bytes f = music_file(0xFFFF, music);
    CmfHeader h;
    ASSERT_EQ(cmf_check(f.data(), f.size(), h), "");
    const CmfMusicInfo m = cmf_describe(f.data(), f.size(), h);
    EXPECT_EQ(m.notes, 6u);
    EXPECT_TRUE(m.rhythm);
    EXPECT_EQ(m.melodic_channels, (1u << 0) | (1u << 1) | (1u << 11) | (1u << 14));
    EXPECT_EQ(m.drum_channels, (1u << 11) | (1u << 15));
    EXPECT_EQ(m.tempo_events, 1u);
    EXPECT_EQ(m.ticks, 0x38u);
    for (const CmfLabel& label : m.labels)
        EXPECT_FALSE(label.present);
}

} // namespace
