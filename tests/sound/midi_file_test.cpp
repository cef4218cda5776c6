// Standard MIDI files read, written and timed; instrument banks read.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>

#include "sound/fm_bank.h"
#include "sound/midi_file.h"
#include "midi_test_support.h"
#include "sound_test_support.h"

using namespace sound_test;
using namespace sound;

namespace {

// Format 1 at 96 ticks a quarter note: the tempo map in the first track (120, then 60 beats a
// minute from tick 192, with a second tempo at that tick that holds), the notes in the second
// with running status across a meta event, a system exclusive event and an end-of-track that
// leaves bytes after it unread; a chunk of another kind between the tracks.
const Bytes tempo_map = joined({meta(0, 0x03, {'S', 'o', 'n', 'g'}), set_tempo(192, 400000), set_tempo(0, 1000000),
                                set_tempo(96, 250000), end_of_track(96)});
// Deltas add up to the ticks expected below: 0, then 0x60 = 96, the meta event still at 96, then
// 0x30 more = 144 for the note and the system exclusive event, then 0x10 more = 160 for the last
// two. {0x60, 62, 90} and {0x30, 60, 0} carry no status byte, so both depend on 0x91 staying in
// force, the second one across the meta event.
const Bytes notes = joined({{0x00, 0x91, 60, 100}, {0x60, 62, 90}, meta(0, 0x01, {'x'}), {0x30, 60, 0},
                            {0x00, 0xF0, 0x03, 0x7E, 0x7F, 0xF7}, {0x10, 0xC1, 5}, {0x00, 0xE1, 0x00, 0x50},
                            end_of_track(0), {0x00, 0x90, 1, 2}});
// The odd chunk has a length of 2 and must be stepped over by that length; it does not count
// towards the 2 tracks the header announces.
const Bytes two_tracks = joined({midi_header(1, 2, 96), midi_track(tempo_map), {'X', 'x', 'x', 'x', 0, 0, 0, 2, 9, 9},
                                 midi_track(notes)});

// Reads the two-track song, checks its events and times, then writes it and reads it back, so the
// writer is judged by the reader already checked in the first half.
TEST(MidiFile, ReadsEventsAndTimesThemByEveryTracksTempo)
{
    MidiSong song;
    // An empty string means success; anything else is the reason for refusal. Stops the test here,
    // since the checks below index into the tracks.
    ASSERT_EQ(midi_read(two_tracks.data(), two_tracks.size(), song), "");
    EXPECT_EQ(song.format, 1);
    EXPECT_EQ(song.division, 96);
    ASSERT_EQ(song.tracks.size(), 2u);
    // The end is the tick of the end-of-track event, 384, not that of the last tempo event at 288.
    EXPECT_EQ(song.tracks[0].end, 192u + 96 + 96);
    const auto& e = song.tracks[1].events;
    // The end-of-track event is not among the seven, nor is the note after it. The count also
    // keeps the loop below inside the want table.
    ASSERT_EQ(e.size(), 7u);
    struct Want {
        std::uint64_t tick;
        int status, data1, data2;
    };
    // A meta event has its type in data1, here 0x01; a system exclusive event leaves both data
    // fields 0. The note at 144 keeps status 0x91 with a velocity of 0 rather than being turned
    // into a note off.
    const Want want[] = {{0, 0x91, 60, 100}, {96, 0x91, 62, 90}, {96, 0xFF, 0x01, 0}, {144, 0x91, 60, 0},
                         {144, 0xF0, 0, 0},  {160, 0xC1, 5, 0},  {160, 0xE1, 0x00, 0x50}};
    for (std::size_t i = 0; i < e.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].tick, want[i].tick);
        EXPECT_EQ(e[i].status, want[i].status);
        EXPECT_EQ(e[i].data1, want[i].data1);
        EXPECT_EQ(e[i].data2, want[i].data2);
    }
    EXPECT_EQ(midi_text(song, e[2]), "x");
    // The payload without its length byte 3, but with the closing 0xF7, which that length counts.
    EXPECT_EQ(midi_text(song, e[4]), std::string("\x7E\x7F\xF7"));
    EXPECT_EQ(song.tracks[1].end, 160u);

    // 0.5 s a quarter to tick 192 (1 s), then 1 s a quarter (the second tempo at that tick) for
    // 96 ticks, then 0.25 s a quarter.
    const MidiClock clock = midi_clock(song);
    EXPECT_DOUBLE_EQ(midi_seconds(clock, 0), 0);
    EXPECT_DOUBLE_EQ(midi_seconds(clock, 96), 0.5);
    EXPECT_DOUBLE_EQ(midi_seconds(clock, 192), 1.0);
    // 48 ticks past 192 at 1 s per 96 ticks: 1.0 + 0.5. Had the 400000 tempo at tick 192 held
    // instead of the later one, this would be 1.2.
    EXPECT_DOUBLE_EQ(midi_seconds(clock, 240), 1.5);
    EXPECT_DOUBLE_EQ(midi_seconds(clock, 288), 2.0);
    EXPECT_DOUBLE_EQ(midi_seconds(clock, 384), 2.25);

    // Written and read again: the same events, ends and tempo.
    const Bytes written = midi_write(song);
    MidiSong again;
    ASSERT_EQ(midi_read(written.data(), written.size(), again), "");
    ASSERT_EQ(again.tracks.size(), 2u);
    for (std::size_t t = 0; t < 2; ++t) {
        // Must hold before the inner loop, which indexes both tracks by the first one's count.
        ASSERT_EQ(again.tracks[t].events.size(), song.tracks[t].events.size());
        EXPECT_EQ(again.tracks[t].end, song.tracks[t].end);
        for (std::size_t i = 0; i < song.tracks[t].events.size(); ++i) {
            const MidiEvent &a = song.tracks[t].events[i], &b = again.tracks[t].events[i];
            // Payloads are compared apart from these fields, through midi_text, which needs the
            // song an event belongs to as well as the event.
            EXPECT_EQ(std::tie(a.tick, a.status, a.data1, a.data2), std::tie(b.tick, b.status, b.data1, b.data2));
            EXPECT_EQ(midi_text(song, a), midi_text(again, b));
        }
    }
    // Shows that the tempo payloads survived the round trip too, as the clock is built afresh from
    // the second song.
    EXPECT_DOUBLE_EQ(midi_seconds(midi_clock(again), 384), 2.25);
}

// A delta time of four bytes holds 7 bits in each, at most 2^28 - 1 = 268435455 ticks. The marker
// waits 3 x 2^28 = 805306368, which is three such waits and 3 ticks more, so the writer has to
// split it over extra events.
TEST(MidiFile, WaitsLongerThanFourBytesHoldAreCarriedByEmptyEvents)
{
    MidiSong song;
    song.division = 1;
    MidiTrack track;
    midi_add_meta(song, track, 3ull << 28, midi_meta_marker, "far");
    // Set before the track is copied into the song below; a later change to `track` would not
    // reach it.
    track.end = (3ull << 28) + 5;
    song.tracks.push_back(track);
    const Bytes written = midi_write(song);
    MidiSong again;
    ASSERT_EQ(midi_read(written.data(), written.size(), again), "");
    // Guards back(), which is undefined on an empty vector. The number of filler events is left
    // open: the marker is looked for as the last event, whatever comes before it.
    ASSERT_FALSE(again.tracks[0].events.empty());
    EXPECT_EQ(again.tracks[0].events.back().tick, 3ull << 28);
    EXPECT_EQ(midi_text(again, again.tracks[0].events.back()), "far");
    EXPECT_EQ(again.tracks[0].end, (3ull << 28) + 5);
}

TEST(MidiFile, BrokenAndHostileFilesAreRefusedWithAReason)
{
    // A sound track even without an end-of-track event: the last case below uses it as track 1 and
    // the complaint is about track 2. The cases built on it are therefore refused for the one
    // defect they name.
    const Bytes note = {0x00, 0x90, 60, 100};
    struct Case {
        const char* what;
        Bytes file;
        std::string reason;
    };
    // Reasons are matched in full, and tracks are numbered from 1 in them. The huge lengths test
    // the bounds arithmetic: a track's data starts at byte 22, and 22 + 0xFFFFFFFF would wrap to
    // 21 in 32 bits and seem to fit. The meta length 8F FF FF 7F is a valid four-byte number,
    // 33554431, so it fails for its size and not its form. In the five-byte delta time the fourth
    // byte still has its top bit set.
    const Case cases[] = {
        {"a music file", cmf_file(note), "not a standard MIDI file"},
        {"a header cut short", Bytes(two_tracks.begin(), two_tracks.begin() + 12), "not a standard MIDI file"},
        {"a header chunk of 4 bytes", joined({{'M', 'T', 'h', 'd'}, be32(4), {0, 0, 0, 1, 0, 96}}),
         "a MIDI header too short to hold its fields"},
        {"a header chunk longer than the file", joined({{'M', 'T', 'h', 'd'}, be32(0xFFFFFFF0), {0, 0, 0, 1, 0, 96}}),
         "cut off inside its header"},
        {"format 2", joined({midi_header(2, 1, 96), midi_track(note)}),
         "MIDI format 2 (independent patterns) is not taken; formats 0 and 1 are"},
        {"format 7", joined({midi_header(7, 1, 96), midi_track(note)}), "unknown MIDI format 7"},
        {"SMPTE time", joined({midi_header(0, 1, 0xE728), midi_track(note)}),
         "time in SMPTE frames is not taken; ticks per quarter note are"},
        {"0 ticks a quarter", joined({midi_header(0, 1, 0), midi_track(note)}), "0 ticks per quarter note"},
        {"no tracks", midi_header(0, 0, 96), "no tracks"},
        {"fewer tracks than the header says", joined({midi_header(1, 3, 96), midi_track(note)}), "cut off: 1 of 3 tracks"},
        {"a track chunk longer than the file", joined({midi_header(0, 1, 96), {'M', 'T', 'r', 'k'}, be32(0xFFFFFFFF), note}),
         "track 1: cut off (its chunk runs past the end of the file)"},
        {"running status at the start", midi_file(96, {{0x00, 60, 100}}), "track 1: running status with no event before it"},
        {"a meta event longer than its track", midi_file(96, {{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}}),
         "track 1: an event runs past the end of its track"},
        {"a system exclusive event longer than its track", midi_file(96, {{0x00, 0xF0, 0x05, 1, 2}}),
         "track 1: an event runs past the end of its track"},
        {"a five-byte delta time", midi_file(96, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}}),
         "track 1: a delta time or length of more than four bytes"},
        {"a note cut off", midi_file(96, {{0x00, 0x90, 60}}), "track 1: cut off inside an event"},
        {"a delta time and no event", midi_file(96, {{0x00, 0x90, 60, 100, 0x10}}), "track 1: cut off after a delta time"},
        {"a data byte of 0x80", midi_file(96, {{0x00, 0x90, 0x80, 100}}), "track 1: a data byte of 0x80 or more"},
        {"a system common event", midi_file(96, {{0x00, 0xF2, 0x10, 0x10}}), "track 1: an event of a kind a file cannot hold"},
        {"the second track broken", midi_file(96, {note, {0x00, 0xFF}}), "track 2: cut off inside an event"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh song for each case, so nothing read from one file can carry over to the next.
        MidiSong song;
        EXPECT_EQ(midi_read(c.file.data(), c.file.size(), song), c.reason);
    }
}

// One bank object takes all the reads in turn, so each successful read has to replace what the
// last one left: the count goes from 3 to 128 and then down to 1.
TEST(FmBank, MusicFilesBanksAndSingleInstrumentsGiveTheirInstruments)
{
    const FmInstrument organ = {0x21, 0x21, 0x1A, 0x00, 0xF2, 0xF2, 0x44, 0x44, 0, 0, 0x06, 0, 0, 0, 0, 0};
    Bytes ibk = {'I', 'B', 'K', 0x1A};
    for (int i = 0; i < 128; ++i) {
        FmInstrument instrument{};
        // The first register byte doubles as the instrument's number, so a record read from the
        // wrong offset shows up below.
        instrument[0] = static_cast<std::uint8_t>(i);
        // Drum marks: the snare at 20 and again at 30 (the first holds), the hi-hat at 99.
        instrument[11] = i == 20 || i == 30 ? 7 : i == 99 ? 10 : 0;
        ibk.insert(ibk.end(), instrument.begin(), instrument.end());
    }
    // 4 bytes of signature, 128 records of 16 bytes and 128 names of 9 make 3204, the size quoted
    // when the bank is cut off. The names stay zero.
    ibk.resize(4 + 128 * 16 + 128 * 9, 0);
    Bytes sbi = {'S', 'B', 'I', 0x1A};
    // Keeps the 4 signature bytes and fills 32 bytes of name; with the 16 register bytes the file
    // comes to 52.
    sbi.resize(36, 'n');
    sbi.insert(sbi.end(), organ.begin(), organ.end());

    FmBank bank;
    const Bytes music = cmf_file({0x00, 0xFF, 0x2F, 0x00}, {0x0101, 48, 96, 3, {}});
    ASSERT_EQ(fm_bank_read(music.data(), music.size(), bank), "");
    EXPECT_EQ(bank.kind, "music file");
    ASSERT_EQ(bank.instruments.size(), 3u);
    EXPECT_EQ(bank.instruments[2], organ);

    ASSERT_EQ(fm_bank_read(ibk.data(), ibk.size(), bank), "");
    EXPECT_EQ(bank.kind, "instrument bank");
    ASSERT_EQ(bank.instruments.size(), 128u);
    EXPECT_EQ(bank.instruments[77][0], 77);
    // A drum's slot is its mark less 6: mark 7 gives slot 1, mark 10 gives slot 4. Slots without a
    // marked instrument hold -1, and of the two marked 7 the lower number, 20, is kept.
    EXPECT_EQ(bank.drums, (std::array<int, 5>{-1, 20, -1, -1, 99}));

    ASSERT_EQ(fm_bank_read(sbi.data(), sbi.size(), bank), "");
    EXPECT_EQ(bank.kind, "instrument");
    ASSERT_EQ(bank.instruments.size(), 1u);
    EXPECT_EQ(bank.instruments[0], organ);

    struct Case {
        const char* what;
        Bytes file;
        std::string reason;
    };
    // The last two share one reason, as neither is recognised as any of the kinds listed; the
    // others are recognised or tried as a kind and then fail within it.
    const Case cases[] = {
        {"a bank cut off", Bytes(ibk.begin(), ibk.end() - 1), "an instrument bank cut off (3203 of its 3204 bytes)"},
        {"an instrument cut off", Bytes(sbi.begin(), sbi.end() - 5), "an instrument file cut off (47 of its 52 bytes)"},
        {"a music file without instruments", cmf_file({0x00, 0xFF, 0x2F, 0x00}), "a music file without instruments"},
        {"a broken music file", Bytes(music.begin(), music.begin() + 30), "not a Creative Music File"},
        {"a MIDI file", midi_file(96, {{0x00, 0x90, 60, 100}}), "not a music file, instrument bank (.ibk, .bnk), instrument (.sbi), GENMIDI lump (.op2) or .wad file"},
        {"nothing", {}, "not a music file, instrument bank (.ibk, .bnk), instrument (.sbi), GENMIDI lump (.op2) or .wad file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fm_bank_read(c.file.data(), c.file.size(), bank), c.reason);
    }
}

// The AdLib bank of the shared data, and GENMIDI lumps: a bank built here, and Doom's where the
// freedoom package has put its .wad file.
TEST(FmBank, AdlibBanksAndGenmidiLumpsGiveTheirInstrumentsAndPercussion)
{
    // Seven entries: the records start at 28 + 7 x 12 = 112 and the bank ends at 112 + 7 x 30 =
    // 322. In the piano's modulator, sustained (0x20) and multiple 4 give 0x24, scaling 1 and
    // level 15 give 0x4F, attack 15 and decay 2 give 0xF2, and feedback 7 with fm 1 gives 0x0E.
    const Bytes bnk = drum_kit_bank();
    FmBank bank;
    ASSERT_EQ(fm_bank_read(bnk.data(), bnk.size(), bank), "");
    EXPECT_EQ(bank.kind, "AdLib bank");
    // OLD, second in the list, is dropped, so the drums behind it move up by one: BDRUM goes from
    // place 2 to 1.
    EXPECT_EQ(bank.instruments.size(), 6u) << "the entries in use";
    // The piano: its operators' settings put together as the chip's registers.
    EXPECT_EQ(bank.instruments[0], (FmInstrument{0x24, 0x31, 0x4F, 0x00, 0xF2, 0x52, 0x0B, 0x0B, 0, 0, 0x0E, 0, 0, 0, 0, 0}));
    // Its percussive instruments mark their drums, counted among the entries in use.
    EXPECT_EQ(bank.drums, (std::array<int, 5>{1, 2, 3, 4, 5}));
    // The bank of the shared data, made elsewhere.
    const std::string shared = std::string(VOX_SHARED_TESTDATA_DIR) + "/bank/insmaker_standard.bnk";
    // A missing file passes over these checks without skipping the test, so the lump checks below
    // still run.
    if (std::filesystem::exists(shared)) {
        const Bytes real = read_bytes(shared);
        ASSERT_EQ(fm_bank_read(real.data(), real.size(), bank), "");
        EXPECT_EQ(bank.instruments.size(), 149u);
        // ACCORDN, its first entry, has the piano's settings above.
        EXPECT_EQ(bank.instruments[0], (FmInstrument{0x24, 0x31, 0x4F, 0x00, 0xF2, 0x52, 0x0B, 0x0B, 0, 0, 0x0E, 0, 0, 0, 0, 0}));
        EXPECT_EQ(bank.drums[0], 9) << "BDRUM1, the tenth entry";
    }

    // A GENMIDI lump: instrument k's first voice holds k in its modulator's character, a note
    // offset of -12 on program 29, and the percussion notes fixed at 20 + k - 128.
    Bytes lump = {'#', 'O', 'P', 'L', '_', 'I', 'I', '#'};
    for (int k = 0; k < 175; ++k) {
        Bytes record(36, 0);
        record[0] = k >= 128 ? 1 : 0; // fixed pitch
        // Matters where the fixed-pitch flag is set: k = 129 gives 21. Below 128 the value is
        // negative and wraps in the cast, k = 0 giving 148.
        record[3] = static_cast<std::uint8_t>(20 + k - 128);
        record[4] = static_cast<std::uint8_t>(k);                    // modulator 0x20
        // The two bytes share one register: 0x80 | 0x12 = 0x92, and the carrier's 0x40 | 3 = 0x43,
        // as expected of instrument 5 below.
        record[4 + 4] = 0x80, record[4 + 5] = 0x12;                  // key scaling, level
        record[4 + 6] = 0x0E;                                        // feedback and connection
        record[4 + 7] = 0x21, record[4 + 11] = 0x40, record[4 + 12] = 3; // the carrier
        if (k == 29)
            record[4 + 14] = 0xF4, record[4 + 15] = 0xFF;            // -12
        lump.insert(lump.end(), record.begin(), record.end());
    }
    // The records end at 8 + 175 x 36 = 6308; filler takes up the rest of the 11908 bytes.
    lump.resize(genmidi_size, 'n');
    ASSERT_EQ(fm_bank_read(lump.data(), lump.size(), bank), "");
    EXPECT_EQ(bank.kind, "GENMIDI lump");
    ASSERT_EQ(bank.instruments.size(), 175u);
    EXPECT_EQ(bank.instruments[5], (FmInstrument{5, 0x21, 0x92, 0x43, 0, 0, 0, 0, 0, 0, 0x0E, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bank.note_offsets[29], -12);
    EXPECT_TRUE(bank.has_percussion);
    // Percussion is indexed by note, and notes 35 to 81 map to instruments 128 to 174. Note 36 is
    // thus k = 129, with fixed note 21; note 34 lies below the range and has no instrument.
    EXPECT_EQ(bank.percussion[35].instrument, 128);
    EXPECT_EQ(bank.percussion[36].note, 21);
    EXPECT_EQ(bank.percussion[81].instrument, 174);
    EXPECT_EQ(bank.percussion[34].instrument, -1);

    // The same lump inside a .wad file, behind another lump.
    Bytes wad = {'P', 'W', 'A', 'D', 2, 0, 0, 0, 0, 0, 0, 0};
    // Four bytes for the first lump, right behind the 12-byte header, so the wanted lump starts at
    // 16 and not where a reader ignoring the directory might look.
    wad.insert(wad.end(), {1, 2, 3, 4});
    const auto lump_at = static_cast<std::uint32_t>(wad.size());
    wad.insert(wad.end(), lump.begin(), lump.end());
    // Taken before the entries are appended, when the size is still the directory's offset: 16 +
    // 11908 = 11924.
    const auto directory = static_cast<std::uint32_t>(wad.size());
    const auto le32 = [](std::uint32_t v) { return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)}; };
    // A 16-byte directory entry: offset, size, and a name padded with zeros. The name must not
    // exceed 8 characters, the room the copy has.
    const auto entry = [&](std::uint32_t at, std::uint32_t size, const char* name) {
        Bytes e = cat({le32(at), le32(size)});
        Bytes n(8, 0);
        std::copy(name, name + std::strlen(name), n.begin());
        return cat({e, n});
    };
    wad = cat({wad, entry(12, 4, "PLAYPAL"), entry(lump_at, static_cast<std::uint32_t>(lump.size()), "GENMIDI")});
    // Fills in the directory's offset at byte 8 of the header, left zero until its place was
    // known.
    std::copy_n(le32(directory).begin(), 4, wad.begin() + 8);
    ASSERT_EQ(fm_bank_read(wad.data(), wad.size(), bank), "");
    EXPECT_EQ(bank.kind, "GENMIDI lump of a .wad file");
    EXPECT_EQ(bank.instruments[5][0], 5);

    // What comes from outside is checked against the file's size.
    Bytes far_directory = wad;
    std::copy_n(le32(0x7FFFFFF0).begin(), 4, far_directory.begin() + 8);
    Bytes long_lump = wad;
    // Entries are 16 bytes, and the size follows the 4-byte offset, so this changes the size of
    // the second entry, GENMIDI.
    std::copy_n(le32(0x7FFFFFF0).begin(), 4, long_lump.begin() + static_cast<std::ptrdiff_t>(directory + 16 + 4));
    Bytes far_entry = bnk;
    // The index becomes 0x7FFF = 32767; at 30 bytes a record that points far beyond the bank's 322
    // bytes.
    far_entry[28] = 0xFF, far_entry[29] = 0x7F; // the first entry's index
    struct Case {
        const char* what;
        Bytes file;
        std::string reason;
    };
    // Dropping the last 16 bytes of the .wad file removes the GENMIDI entry, but the header still
    // counts two, so the directory itself is what runs past the end. The bank cut at 100 bytes
    // ends inside its name list, which runs from 28 to 112.
    const Case cases[] = {
        {"a lump cut off", Bytes(lump.begin(), lump.end() - 1), "a GENMIDI lump cut off (11907 of its 11908 bytes)"},
        {"a .wad directory past the end", far_directory, "a .wad file whose directory runs past its end"},
        {"a lump past the end", long_lump, "a .wad file whose GENMIDI lump runs past its end"},
        {"a .wad file without the lump", Bytes(wad.begin(), wad.end() - 16), "a .wad file whose directory runs past its end"},
        {"an AdLib bank cut off", Bytes(bnk.begin(), bnk.begin() + 20), "an AdLib bank cut off in its header"},
        {"an AdLib entry past the end", far_entry, "an AdLib bank whose instrument 1 lies past its end"},
        {"an AdLib name list past the end", Bytes(bnk.begin(), bnk.begin() + 100), "an AdLib bank whose name list runs past its end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fm_bank_read(c.file.data(), c.file.size(), bank), c.reason);
    }

    // Doom's own, as the freedoom package installs it.
    const std::string freedoom = "/usr/share/games/doom/freedoom2.wad";
    // Stands last because GTEST_SKIP returns from the test: the checks above have already run when
    // the file is absent.
    if (!std::filesystem::exists(freedoom))
        GTEST_SKIP() << freedoom << " is not installed (Debian package freedoom)";
    const Bytes doom = read_bytes(freedoom);
    ASSERT_EQ(fm_bank_read(doom.data(), doom.size(), bank), "");
    EXPECT_EQ(bank.instruments.size(), 175u);
    EXPECT_EQ(bank.percussion[36].note, 21) << "Bass Drum 1 at its fixed note";
}

} // namespace
