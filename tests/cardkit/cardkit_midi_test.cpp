// cardkit export and import as a user runs them: music files to standard MIDI files and back,
// each side read by the library's own readers and the music played through by the sequencer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "cardkit_fixture.h"
#include "pc/card/cmf_sequencer.h"
#include "sound/cmf_file.h"
#include "sound/fm_bank.h"
#include "sound/midi_file.h"
#include "sound/midi_test_support.h"

using namespace cardkit_test;
using namespace sound;

namespace {

// Runs cardkit's export, import and render commands on real and hand-built songs and compares what
// comes out with what goes in. play() sends a music file through the sequencer and notes its
// strikes, events, markers and length; read_midi() does the like for a MIDI file, timing notes by
// its tempo map. expect_same_notes() then sets the two side by side, note by note in file order.
// The later tests import MIDI songs built byte by byte, check the exact messages, and finish with
// refused commands that must leave the folder as it was. This table is indexed by the player's
// drum channel less 11.
constexpr std::uint8_t gm_drum[5] = {36, 38, 45, 49, 42}; // bass drum, snare, tom, cymbal, hi-hat

// A note as the player strikes it.
struct Struck {
    // Ticks here are the sequencer's own count, while seconds is what is compared with a MIDI
    // file, whose ticks may be of another length.
    std::uint64_t tick = 0;
    double seconds = 0;
    int channel = 0;
    int note = 0;
    // The program in force on the channel at the moment of the strike, so a later program change
    // does not alter it.
    int instrument = 0;
    // Set only when rhythm mode is on at the strike and the channel is 11 to 15. The same channels
    // count as melodic while the mode is off.
    bool drum = false;
};

struct Played {
    CmfHeader header;
    std::vector<Struck> notes;
    std::uint64_t notes_cut = 0;
    double seconds = 0;
    // Sticky: it stays true once rhythm mode has been seen on, or once controller 0x67 has come
    // with any value, even if the song switches the mode off again later.
    bool rhythm = false;
    std::vector<FmInstrument> instruments;
    std::vector<int> markers;
    std::vector<std::array<int, 4>> events; // channel events: tick, status, data bytes
};

// A music file played through by the sequencer, every note-on taken down as it is played.
Played play(const Bytes& file)
{
    Played p;
    // An EXPECT, since gtest's ASSERT macros can only be used in functions that return void. It
    // also fills in the header that the rest of the function reads its offsets from.
    EXPECT_EQ(cmf_check(file.data(), file.size(), p.header), "");
    pc::card::Sequencer seq;
    // An instrument offset of 0 means there is no block to read. Otherwise instrument i is the 16
    // bytes at the offset plus 16 * i, so instrument 2 begins 32 bytes in.
    for (std::size_t i = 0; p.header.instrument_offset && i < p.header.instrument_count; ++i) {
        FmInstrument instrument;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(p.header.instrument_offset + 16 * i), 16, instrument.begin());
        p.instruments.push_back(instrument);
    }
    seq.instruments = p.instruments;
    // The callback captures nothing and gets its state through a void pointer, so the result and
    // the sequencer travel together in this struct. Both it and they must outlive the loop that
    // drives the sequencer below.
    struct Context {
        Played* p;
        pc::card::Sequencer* seq;
    } context{&p, &seq};
    seq.watch = pc::card::MusicWatch{&context, [](void* c, const pc::card::MusicEvent& e) {
                                         auto& [p, seq] = *static_cast<Context*>(c);
                                         const int channel = e.status & 0x0F;
                                         // Statuses from 0xF0 up are system and meta events; their
                                         // low four bits are no channel, so they are kept out of
                                         // the list of channel events.
                                         if (e.status < 0xF0)
                                             p->events.push_back({static_cast<int>(seq->tick), e.status, e.data1, e.data2});
                                         // A note-on with velocity 0 is a note-off in MIDI, so it
                                         // is not counted as a strike.
                                         if ((e.status & 0xF0) == 0x90 && e.data2 != 0)
                                             p->notes.push_back(Struck{seq->tick, seq->seconds, channel, e.data1, seq->program[channel],
                                                                       seq->rhythm && channel >= 11});
                                         if ((e.status & 0xF0) == 0xB0 && e.data1 == 0x66)
                                             p->markers.push_back(e.data2);
                                         p->rhythm = p->rhythm || seq->rhythm || ((e.status & 0xF0) == 0xB0 && e.data1 == 0x67);
                                     }};
    // The music runs from its offset to the end of the file. The watch and the instruments are set
    // before this call, so that events at tick 0 are taken down too.
    seq_start(seq, Bytes(file.begin() + p.header.music_offset, file.end()), p.header.ticks_per_second,
              cmf_tempo_base(p.header));
    // The loop ends when seq_tick returns false. The count of cut notes and the length are read
    // only after that, when they cover the whole song.
    while (seq_tick(seq))
        seq_skip_wait(seq);
    p.notes_cut = seq.notes_cut;
    p.seconds = seq.seconds;
    return p;
}

// A note-on of a MIDI file, timed by its tempo map.
struct Heard {
    double seconds = 0;
    int channel = 0;
    int note = 0;
};

struct Midi {
    MidiSong song;
    std::vector<Heard> notes; // in the order of the track
    std::vector<std::uint32_t> tempos;
    std::vector<std::string> texts; // meta events: type, a colon and the text
    std::vector<MidiEvent> events;
};

// Flattens all tracks into one list, track after track. Where several tracks hold notes, the order
// is that of the tracks and not of time; expect_same_notes pairs by position and so relies on the
// notes lying in one track.
Midi read_midi(const std::string& file)
{
    Midi m;
    const Bytes bytes = read_bytes(file);
    EXPECT_EQ(midi_read(bytes.data(), bytes.size(), m.song), "");
    // The clock needs the tempo events of the whole song, so it is made before any event is timed.
    const MidiClock clock = midi_clock(m.song);
    for (const MidiTrack& track : m.song.tracks)
        for (const MidiEvent& e : track.events) {
            m.events.push_back(e);
            if ((e.status & 0xF0) == 0x90 && e.data2 != 0)
                m.notes.push_back(Heard{midi_seconds(clock, e.tick), e.status & 0x0F, e.data1});
            // A tempo is three bytes, high byte first, in microseconds a quarter note: 07 A1 20 is
            // 500000, or 120 quarters a minute. Tempos go to a list of their own and not among the
            // texts.
            if (e.status == 0xFF && e.data1 == midi_meta_tempo)
                m.tempos.push_back(static_cast<std::uint32_t>(m.song.bytes[e.offset] << 16 | m.song.bytes[e.offset + 1] << 8 |
                                                              m.song.bytes[e.offset + 2]));
            else if (e.status == 0xFF && e.data1 != 0x7F) // but cardkit's own records
                m.texts.push_back(std::to_string(e.data1) + ":" + midi_text(m.song, e));
        }
    return m;
}

class Midifiles : public Cardkit {
protected:
    Result cardkit(const std::string& arguments) const { return run_with("", arguments); }
    // For command lines, where the quotes keep a path with spaces in one piece. Expected messages
    // use path() itself, as cardkit prints names without quotes.
    std::string quoted(const std::string& name) const { return "'" + path(name) + "'"; }
};

// Export: each note on its MIDI channel (the drums on channel 10 as General MIDI's), at the time
// the player strikes it, to within a millisecond.
void expect_same_notes(const Played& played, const Midi& midi)
{
    // The loop below indexes both lists with one counter, so a difference in length has to stop
    // the comparison here. ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(midi.notes.size(), played.notes.size());
    double worst = 0;
    for (std::size_t i = 0; i < played.notes.size(); ++i) {
        const Struck& s = played.notes[i];
        const Heard& h = midi.notes[i];
        SCOPED_TRACE("note " + std::to_string(i));
        // Only the largest error is kept and checked once after the loop, so a drifting clock
        // gives one failure instead of one for each note.
        worst = std::max(worst, std::abs(h.seconds - s.seconds));
        if (s.drum) {
            EXPECT_EQ(h.channel, 9);
            // Channel 11 gives entry 0, note 36, and channel 15 entry 4, note 42. The drum's own
            // note is not looked at: a bass drum struck at note 35 must still be heard as 36.
            EXPECT_EQ(h.note, gm_drum[s.channel - 11]);
        } else {
            EXPECT_EQ(h.channel, s.channel);
            EXPECT_EQ(h.note, s.note);
        }
    }
    EXPECT_LT(worst, 1e-3);
}

class SharedSongs : public Midifiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(SharedSongs, ExportPlacesEveryNoteWhereThePlayerPlaysIt)
{
    const std::string song = data_file(std::string("cmf/") + GetParam());
    const Bytes original = read_bytes(song);
    const Played before = play(original);
    // Makes sure that the song uses rhythm mode, so that the export has its drum channels to deal
    // with.
    ASSERT_TRUE(before.rhythm);

    const Result exported = cardkit("export '" + song + "' " + quoted("SONG.MID"));
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    char summary[64];
    // The count and length are those of the player, so the summary has to agree with what is heard
    // and not merely with the MIDI file written.
    std::snprintf(summary, sizeof summary, "%zu notes, %.2f seconds\n", before.notes.size(), before.seconds);
    EXPECT_EQ(exported.out, summary);
    const Midi midi = read_midi(path("SONG.MID"));
    EXPECT_EQ(midi.song.format, 0);
    ASSERT_EQ(midi.song.tracks.size(), 1u);
    EXPECT_EQ(midi.song.division, before.header.ticks_per_quarter);
    ASSERT_FALSE(midi.tempos.empty());
    // Microseconds a quarter are a million times the ticks a quarter over the ticks a second: 48
    // and 96 would give 500000.
    EXPECT_EQ(midi.tempos[0], static_cast<std::uint32_t>(std::lround(1e6 * before.header.ticks_per_quarter /
                                                                      before.header.ticks_per_second)));
    expect_same_notes(before, midi);
    // The end of the track is checked as well as the notes, so that silence after the last note is
    // neither lost nor lengthened.
    EXPECT_NEAR(midi_seconds(midi_clock(midi.song), midi.song.tracks[0].end), before.seconds, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Songs, SharedSongs, ::testing::Values("2.cmf", "sndtrack.cmf", "michaeld.cmf"),
                         [](const auto& info) {
                             std::string n = info.param;
                             // gtest takes only letters, digits and underscores in a test's name,
                             // so the extension goes with its dot: "sndtrack.cmf" becomes
                             // "sndtrack".
                             return n.substr(0, n.find('.'));
                         });

// Export, then import with the same instruments: the same song, sample for sample.
struct RoundTrip {
    const char* name;
    // A function and not the bytes, so a song is read or built only when its own test runs, not
    // when the tests are registered. The lambdas below fit because they capture nothing.
    Bytes (*file)();
};

Bytes shared_song(const char* name) { return read_bytes(data_file(std::string("cmf/") + name)); }

// Rhythm mode, switched on and off again, with no drum ever struck.
Bytes rhythm_without_drums()
{
    // Seven melodic notes start 48 ticks apart and are held, the seventh at tick 288. Rhythm mode
    // leaves six melodic voices of the chip's nine, so the seventh has to take one. If the switch
    // were lost on the way through MIDI, all seven would find a voice and the renders would
    // differ. The mode goes off at 336, before the last note at 352.
    return cmf_file(joined({{0x00, 0xB0, 0x67, 0x01, 0x00, 0xC0, 1, 0x00, 0x90, 60, 100},
                            {0x30, 0x90, 64, 100, 0x30, 0x90, 67, 100, 0x30, 0x90, 71, 100, 0x30, 0x90, 74, 100},
                            {0x30, 0x90, 77, 100, 0x30, 0x90, 79, 100, 0x30, 0xB0, 0x67, 0x00, 0x10, 0x90, 48, 100},
                            {0x30, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}}),
                    {0x0101, 48, 96, 2, {}});
}

// One instrument, and notes on program 1, which the file does not define: the player's own.
Bytes one_instrument()
{
    // The round trip also expects the same instrument list back, so the import may not add a
    // second instrument to stand for program 1.
    return cmf_file({0x00, 0xC0, 0, 0x00, 0x90, 60, 100, 0x20, 0xC1, 1, 0x00, 0x91, 67, 100, 0x30, 0x80, 60, 0, 0x00, 0x81,
                     67, 0, 0x00, 0xFF, 0x2F, 0x00},
                    {0x0101, 48, 96, 1, {}});
}

// The variant that follows its set-tempo events, its tempo changing three times.
Bytes tempo_changes() { return TempoSong{}.file(); }

// Transposes up and down on a held note and between notes, on channels 0 and 9.
Bytes transposes()
{
    // Controller 0x68 moves the pitch up and 0x69 down, in 1/128 semitones: at tick 24 the held
    // note on channel 0 rises by 64, half a semitone. The 0x68 of 0 before note 62 puts that
    // channel back in tune. Channel 9 is there because the export has to move its notes off MIDI's
    // percussion channel.
    return cmf_file({0x00, 0x90, 60, 100, 0x00, 0x99, 55, 100, 0x18, 0xB0, 0x68, 64, 0x18, 0xB9, 0x69, 32, 0x18, 0xB0,
                     0x69, 100, 0x18, 0x80, 60, 0, 0x00, 0x89, 55, 0, 0x00, 0xB0, 0x68, 0, 0x00, 0x90, 62, 100, 0x30, 0x80,
                     62, 0, 0x00, 0xFF, 0x2F, 0x00},
                    {0x0101, 48, 96, 2, {}});
}

class RoundTrips : public Midifiles, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTrips, ExportThenImportWithTheSameInstrumentsRendersTheSameSamples)
{
    write_bytes(path("SONG.CMF"), GetParam().file());
    ASSERT_EQ(cardkit("export " + quoted("SONG.CMF") + " " + quoted("SONG.MID")).status, 0);
    // The original song serves as the instrument bank, so any difference in sound comes from the
    // notes and events and not from the instruments.
    const Result imported = cardkit("import " + quoted("SONG.MID") + " " + quoted("BACK.CMF") + " --instruments " + quoted("SONG.CMF"));
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    for (const char* name : {"SONG", "BACK"}) {
        const Result r = cardkit("render " + quoted(std::string(name) + ".CMF") + " --rate 11025 -o " + quoted(std::string(name) + ".WAV"));
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const Bytes a = read_bytes(path("SONG.WAV")), b = read_bytes(path("BACK.WAV"));
    // The header of a plain WAV file takes 44 bytes. Without this check two renders with no sound
    // in them would count as the same.
    EXPECT_GT(a.size(), 44u + 1000);
    EXPECT_TRUE(a == b) << "the renders differ (" << a.size() << " and " << b.size() << " bytes)";
    // Equal samples are the real demand; playing both files through as well shows which note or
    // header field differs when the samples do not match.
    const Played before = play(read_bytes(path("SONG.CMF"))), after = play(read_bytes(path("BACK.CMF")));
    EXPECT_EQ(after.header.version, before.header.version);
    EXPECT_EQ(after.header.ticks_per_second, before.header.ticks_per_second);
    EXPECT_EQ(after.header.ticks_per_quarter, before.header.ticks_per_quarter);
    EXPECT_EQ(after.instruments, before.instruments);
    ASSERT_EQ(after.notes.size(), before.notes.size());
    for (std::size_t i = 0; i < before.notes.size(); ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_EQ(after.notes[i].tick, before.notes[i].tick);
        EXPECT_EQ(after.notes[i].channel, before.notes[i].channel);
        EXPECT_EQ(after.notes[i].note, before.notes[i].note) << "a drum's own note too";
        EXPECT_EQ(after.notes[i].instrument, before.notes[i].instrument);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Songs, RoundTrips,
    ::testing::Values(RoundTrip{"two", [] { return shared_song("2.cmf"); }}, RoundTrip{"sndtrack", [] { return shared_song("sndtrack.cmf"); }},
                      RoundTrip{"michaeld", [] { return shared_song("michaeld.cmf"); }},
                      RoundTrip{"rhythm_without_drums", rhythm_without_drums}, RoundTrip{"one_instrument", one_instrument},
                      RoundTrip{"tempo_changes", tempo_changes}, RoundTrip{"transposes", transposes}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Midifiles, ExportKeepsTheTempoEventsLabelsAndControllersOfTheFile)
{
    // The variant that follows its tempo: the same tempos in the MIDI file, the notes in time.
    const TempoSong tempo_song;
    write_bytes(path("TEMPO.CMF"), tempo_song.file());
    ASSERT_EQ(cardkit("export " + quoted("TEMPO.CMF") + " " + quoted("TEMPO.MID")).status, 0);
    const Midi tempo = read_midi(path("TEMPO.MID"));
    EXPECT_EQ(tempo.song.division, 384);
    EXPECT_EQ(tempo.tempos, (std::vector<std::uint32_t>{419580, 250000, 1000000}));
    // Equal tempo values alone would not show where they take effect. The note times do, since a
    // tempo at the wrong tick moves the notes after it.
    expect_same_notes(play(tempo_song.file()), tempo);

    // A version-1.1 song with labels, a marker, rhythm mode, a transpose and melodic notes on
    // channel 9, which leave channel 10 to percussion.
    const std::string texts = std::string("Title\0Composer\0Remarks", 23);
    // The set-tempo event holds 07 A1 20, 500000 microseconds, which is also what 48 ticks a
    // quarter at 96 a second come to. Were it copied to the MIDI file, it would show as a second
    // entry in the list of tempos, not as another value.
    const Bytes music = joined({{0x00, 0xB0, 0x67, 0x01, 0x00, 0xB0, 0x66, 0x07, 0x00, 0xB9, 0x68, 46, 0x00, 0x99, 60, 100,
                                 0x00, 0x9B, 54, 100, 0x10, 0x89, 60, 0, 0x00, 0x9B, 54, 0, 0x00, 0xB2, 0x69, 25},
                                meta(0, 0x51, {0x07, 0xA1, 0x20}), {0x20, 0x92, 64, 90, 0x10, 0x82, 64, 0}, meta(0, 0x2F, {})});
    Bytes file = cmf_file(music, {0x0101, 48, 96, 2, Bytes(texts.begin(), texts.end())});
    // The header is 40 bytes, so the title lies at 40, the composer 6 bytes on at 46 and the
    // remarks 9 further at 55, each length counting its closing zero. All are below 256, so
    // writing the low byte of each header field is enough.
    for (const auto& [at, offset] : {std::pair{14, 40}, std::pair{16, 46}, std::pair{18, 55}})
        file[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(offset);
    write_bytes(path("LABELS.CMF"), file);
    ASSERT_EQ(cardkit("export " + quoted("LABELS.CMF") + " " + quoted("LABELS.MID")).status, 0);
    const Midi midi = read_midi(path("LABELS.MID"));
    EXPECT_EQ(midi.texts, (std::vector<std::string>{"3:Title", "1:Composer: Composer", "1:Remarks: Remarks", "1:rhythm mode on",
                                                    "6:7"}));
    // One tempo: the version-1.1 file's own set-tempo event means nothing to the player.
    EXPECT_EQ(midi.tempos, (std::vector<std::uint32_t>{500000}));
    // Channel 9's note is on channel 0, which nothing else uses; the drum on channel 10; the
    // transposes as fine tuning (registered parameter 1), 64 steps to 1/128 semitone.
    ASSERT_EQ(midi.notes.size(), 3u);
    EXPECT_EQ(midi.notes[0].channel, 0);
    EXPECT_EQ(midi.notes[1].channel, 9);
    EXPECT_EQ(midi.notes[1].note, 36);
    std::vector<std::vector<int>> controllers;
    for (const MidiEvent& e : midi.events)
        if ((e.status & 0xF0) == 0xB0)
            controllers.push_back({e.status & 0x0F, e.data1, e.data2});
    // Fine tuning is a 14-bit value with 0x2000 as its centre and 0x2000 steps to a semitone,
    // hence 64 to 1/128. Up by 46 is 11136, sent as 87 and 0; down by 25 is 6592, sent as 51 and
    // 64. The 127s that follow deselect the parameter, so that a later data entry does not change
    // the tuning.
    const int up = 0x2000 + 46 * 64, down = 0x2000 - 25 * 64;
    EXPECT_EQ(controllers, (std::vector<std::vector<int>>{{0, 101, 0}, {0, 100, 1}, {0, 6, up >> 7}, {0, 38, up & 0x7F},
                                                          {0, 101, 127}, {0, 100, 127}, {2, 101, 0}, {2, 100, 1},
                                                          {2, 6, down >> 7}, {2, 38, down & 0x7F}, {2, 101, 127}, {2, 100, 127}}));
    for (const MidiEvent& e : midi.events)
        EXPECT_FALSE((e.status & 0xF0) == 0x90 && (e.status & 0x0F) == 9 && e.data1 == 60) << "a melodic note on channel 10";

    // And back: title, composer, remarks, marker and transposes as they were.
    ASSERT_EQ(cardkit("import " + quoted("LABELS.MID") + " " + quoted("BACK.CMF") + " --instruments " + quoted("LABELS.CMF"))
                  .status,
              0);
    const Bytes back = read_bytes(path("BACK.CMF"));
    const Played played = play(back);
    EXPECT_EQ(cmf_label(back.data(), back.size(), played.header, played.header.title_offset), "Title");
    EXPECT_EQ(cmf_label(back.data(), back.size(), played.header, played.header.composer_offset), "Composer");
    EXPECT_EQ(cmf_label(back.data(), back.size(), played.header, played.header.remarks_offset), "Remarks");
    EXPECT_EQ(played.markers, std::vector<int>{7});
    // The search starts at the music, so bytes of the header, labels or instruments cannot pass
    // for the transpose.
    const Bytes body(back.begin() + played.header.music_offset, back.end());
    const Bytes transpose = {0xB9, 0x68, 46}; // on its own channel again
    EXPECT_NE(std::search(body.begin(), body.end(), transpose.begin(), transpose.end()), body.end());
}

// An instrument bank whose instrument n starts with the byte n; the snare is marked at 20 and the
// hi-hat at 99.
Bytes marked_bank()
{
    // The layout is 4 bytes of signature, 128 instruments of 16 bytes, then the names. The resize
    // fills the names with zeros and brings the bank to its full 3204 bytes.
    Bytes ibk = {'I', 'B', 'K', 0x1A};
    for (int i = 0; i < 128; ++i) {
        FmInstrument instrument = {static_cast<std::uint8_t>(i), 0x21, 0x1A, 0, 0xF2, 0xF2, 0x44, 0x44, 0, 0, 0x06};
        // Byte 11 says which drum an instrument is meant for: 7 the snare and 10 the hi-hat here,
        // 0 none. The bass drum, tom-tom and cymbal are left unmarked on purpose, so that an
        // import has to fall back on the first instrument and say so.
        instrument[11] = i == 20 ? 7 : i == 99 ? 10 : 0;
        ibk.insert(ibk.end(), instrument.begin(), instrument.end());
    }
    ibk.resize(ibk_size, 0);
    return ibk;
}

// In this helper and those below, the delta counts from the event before and the channel from 0,
// so 9 is MIDI's channel 10. The channel is merged into the status byte, and one above 15 would
// turn the event into another kind.
Bytes note_on(std::uint32_t delta, int channel, int note, int velocity = 100)
{
    return joined({vlq(delta), {static_cast<std::uint8_t>(0x90 | channel), static_cast<std::uint8_t>(note),
                                static_cast<std::uint8_t>(velocity)}});
}
Bytes note_off(std::uint32_t delta, int channel, int note) { return joined({vlq(delta), {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(note), 0}}); }
Bytes control(std::uint32_t delta, int channel, int number, int value)
{
    return joined({vlq(delta), {static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(number),
                                static_cast<std::uint8_t>(value)}});
}
// A program change has one data byte where the others have two. Numbers count from 0 here but from
// 1 in cardkit's messages: 3 is reported as program 4.
Bytes program(std::uint32_t delta, int channel, int number)
{
    return joined({vlq(delta), {static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(number)}});
}

TEST_F(Midifiles, ImportFoldsTheTempoIntoStepsAndSendsPercussionToTheDrums)
{
    // 480 ticks a quarter: 960 ticks a second, from tick 960 (one second) 1920. The tempo map and
    // labels in one track, the notes in another.
    const Bytes tempo_map = joined({meta(0, 0x03, {'G', 'r', 'o', 'o', 'v', 'e'}),
                                    meta(0, 0x01, {'C', 'o', 'm', 'p', 'o', 's', 'e', 'r', ':', ' ', 'S', 'o', 'm', 'e'}),
                                    set_tempo(0, 500000), set_tempo(960, 250000), end_of_track(1440)});
    // Deltas add up to the ticks noted at the side. Up to tick 960 a millisecond is 0.96 ticks,
    // after it 1.92: tick 1200 falls at 1000 + 240 / 1.92 = 1125 ms. The notes lie in another
    // track than the tempo change, so the tracks must be merged by time before the times come out
    // right.
    const Bytes notes = joined({
        program(0, 0, 5),
        control(0, 0, 101, 0), control(0, 0, 100, 1), control(0, 0, 6, 0x60), // fine tuning: half a semitone up
        control(0, 0, 100, 0), control(0, 0, 6, 1),                           // bend range: one semitone
        note_on(0, 0, 60), note_on(0, 9, 36),
        {0x78, 0xE0, 0x00, 0x50},                                              // bend +0x800 at tick 120
        note_off(120, 0, 60), note_off(0, 9, 36), note_on(0, 9, 38),           // tick 240
        note_on(240, 9, 42), note_on(240, 9, 45), note_on(240, 9, 49),         // 480, 720, 960
        note_on(240, 9, 35),                                                   // 1200
        note_on(240, 9, 39), note_on(0, 9, 56), note_on(0, 12, 72),            // 1440: a clap, a cowbell, channel 13
        note_on(240, 0, 64), note_off(0, 0, 64),                               // 1680: a note the file ends at once
        note_on(21, 0, 65), note_off(1, 0, 65),                                // 1701-1702: within one step
        end_of_track(0)});
    write_bytes(path("SONG.MID"), midi_file(480, {tempo_map, notes}));
    write_bytes(path("BANK.IBK"), marked_bank());
    const Result r = cardkit("import " + quoted("SONG.MID") + " " + quoted("NEW.CMF") + " --instruments " + quoted("BANK.IBK"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "cardkit: 2 percussion notes have no drum among the card's five and are left out (notes 39, 56)\n"
                     "cardkit: " + path("BANK.IBK") + " marks no instrument for the bass drum, tom-tom, cymbal: they play its "
                     "first instrument\n");
    // Twelve notes go in and two are left out. The length comes from the tempo track, which ends
    // at tick 2400: 1 second, and 1440 ticks at 1920 a second make 0.75 more. The note track ends
    // earlier, at 1702.
    EXPECT_EQ(r.out, "10 notes, 1.75 seconds at 1000 ticks a second\n");

    const Bytes file = read_bytes(path("NEW.CMF"));
    const Played p = play(file);
    EXPECT_EQ(p.header.ticks_per_second, 1000);
    EXPECT_EQ(p.header.ticks_per_quarter, 500);
    EXPECT_EQ(p.header.instrument_count, 128);
    EXPECT_EQ(cmf_label(file.data(), file.size(), p.header, p.header.title_offset), "Groove");
    EXPECT_EQ(cmf_label(file.data(), file.size(), p.header, p.header.composer_offset), "Some");
    EXPECT_TRUE(p.rhythm);
    // Each note at its time to the nearest step of a millisecond; each drum with the instrument
    // the bank marks for it (the first where none is); channel 13's note on the free channel 1.
    struct Want {
        int tick, channel, note, instrument;
    };
    // Tick 1701 is 1385.94 ms and goes to step 1386. Channel 12's note has instrument 0, as no
    // program change comes for it. The bass drum keeps its own note 35 in the music file, though
    // General MIDI's table would write 36.
    const Want want[] = {{0, 0, 60, 5},     {0, 11, 36, 0},    {250, 12, 38, 20}, {500, 15, 42, 99},  {750, 13, 45, 0},
                         {1000, 14, 49, 0}, {1125, 11, 35, 0}, {1250, 1, 72, 0},  {1375, 0, 64, 5},   {1386, 0, 65, 5}};
    ASSERT_EQ(p.notes.size(), std::size(want));
    for (std::size_t i = 0; i < p.notes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.notes[i].tick, static_cast<std::uint64_t>(want[i].tick));
        EXPECT_EQ(p.notes[i].channel, want[i].channel);
        EXPECT_EQ(p.notes[i].note, want[i].note);
        EXPECT_EQ(p.notes[i].instrument, want[i].instrument);
    }
    // Looks for an event anywhere in the song, whatever its order among others at the same tick.
    auto has = [&](std::array<int, 4> e) { return std::find(p.events.begin(), p.events.end(), e) != p.events.end(); };
    EXPECT_TRUE(has({0, 0xB0, 0x68, 64})) << "the fine tuning as a transpose";
    // The bend is 0x800 of 0x2000 in a range of one semitone, a quarter of a semitone. In a range
    // of two semitones that takes half the distance, 0x400 above the centre: 0x2400, whose high
    // seven bits are 0x48.
    EXPECT_TRUE(has({125, 0xE0, 0x00, 0x48})) << "the bend scaled to the player's two semitones";
    EXPECT_TRUE(has({1375, 0x80, 64, 0})) << "a note the MIDI file ends at once stays so";
    // The note starts at 1385.94 ms and ends at 1386.46, both of which round to 1386. Its end is
    // moved to 1387, as a note of no length would be lost to the ear.
    EXPECT_TRUE(has({1387, 0x80, 65, 0})) << "a note the steps would end at once lasts one";

    // Out again: the drums on channel 10 as General MIDI's, every note at its time.
    ASSERT_EQ(cardkit("export " + quoted("NEW.CMF") + " " + quoted("AGAIN.MID")).status, 0);
    const Midi again = read_midi(path("AGAIN.MID"));
    expect_same_notes(p, again);
    std::vector<int> drums;
    for (const Heard& h : again.notes)
        if (h.channel == 9)
            drums.push_back(h.note);
    // The last stroke went in as note 35 and comes out as 36, since the export writes one General
    // MIDI note for each of the five drums.
    EXPECT_EQ(drums, (std::vector<int>{36, 38, 42, 45, 49, 36}));
}

TEST_F(Midifiles, ImportSaysWhatDoesNotPlayAsTheMidiFileAsks)
{
    // Ten notes at once where the chip has nine voices, and one more while they hold; programs a
    // single instrument stands for.
    Bytes chord = program(0, 0, 3);
    // None of these notes is ended. The tenth takes a voice from one of the first nine, and note
    // 50 takes another 96 ticks later, which makes the two cut notes of the message.
    for (int n = 0; n < 10; ++n)
        chord = joined({chord, note_on(0, 0, 60 + n)});
    chord = joined({chord, program(96, 1, 7), note_on(0, 1, 50), end_of_track(96)});
    write_bytes(path("CHORD.MID"), midi_file(96, {chord}));
    // A four-byte signature, 32 bytes of name and 16 of instrument.
    const Bytes sbi = joined({{'S', 'B', 'I', 0x1A}, Bytes(32, 'x'), {0x21, 0x21, 0x1A, 0, 0xF2, 0xF2, 0x44, 0x44, 0, 0, 6, 0, 0, 0, 0, 0}});
    write_bytes(path("ONE.SBI"), sbi);
    Result r = cardkit("import " + quoted("CHORD.MID") + " " + quoted("CHORD.CMF") + " --instruments " + quoted("ONE.SBI"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "cardkit: " + path("ONE.SBI") + " holds one instrument: programs 4, 8 take it too\n"
                     "cardkit: 2 notes are cut short: they come while all 9 melodic voices play\n");
    const Played chord_played = play(read_bytes(path("CHORD.CMF")));
    EXPECT_EQ(chord_played.notes.size(), 11u) << "every note is in the file";
    EXPECT_EQ(chord_played.notes_cut, 2u);

    // Fifteen melodic channels and the drums: rhythm mode leaves eleven channels of the music
    // file melodic, so four MIDI channels share one; a program change comes before each of their
    // notes where the shared channel holds another instrument.
    Bytes many;
    for (int c = 0; c < 16; ++c)
        many = joined({many, program(0, c, 10 + c)});
    // The notes follow one another, each ended before the next starts, so no voice runs short and
    // the messages are about channels alone. It also puts channel c's note at index c of the list
    // checked below.
    for (int c = 0; c < 16; ++c)
        many = joined({many, note_on(0, c, c == 9 ? 36 : 60), note_off(10, c, c == 9 ? 36 : 60)});
    write_bytes(path("MANY.MID"), midi_file(96, {joined({many, end_of_track(0)})}));
    write_bytes(path("BANK.IBK"), marked_bank());
    r = cardkit("import " + quoted("MANY.MID") + " " + quoted("MANY.CMF") + " --instruments " + quoted("BANK.IBK"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "cardkit: " + path("BANK.IBK") + " marks no instrument for the bass drum: it plays its first instrument\n"
                     "cardkit: MIDI channels 13, 14, 15, 16 share channels of the music file with others: their pitch "
                     "bends and tuning act on both\n");
    const Played many_played = play(read_bytes(path("MANY.CMF")));
    ASSERT_EQ(many_played.notes.size(), 16u);
    for (int c = 0; c < 16; ++c) {
        SCOPED_TRACE(c);
        const Struck& s = many_played.notes[static_cast<std::size_t>(c)];
        EXPECT_EQ(s.drum, c == 9);
        EXPECT_LT(s.channel, c == 9 ? 16 : 11);
        // Channel c was given program 10 + c, so each melodic note must find its own instrument
        // even on a shared channel. The drum takes 0, the bank's first, as the bank marks none for
        // the bass drum.
        EXPECT_EQ(s.instrument, c == 9 ? 0 : 10 + c);
    }
}

TEST_F(Midifiles, RefusalsSayWhyAndLeaveNothingBehind)
{
    const Bytes song = midi_file(96, {joined({note_on(0, 0, 60), note_off(96, 0, 60), end_of_track(0)})});
    write_bytes(path("SONG.MID"), song);
    // The track's chunk still states its full length, but three of its bytes are gone.
    write_bytes(path("CUT.MID"), Bytes(song.begin(), song.end() - 3));
    // A division with its top bit set counts in SMPTE frames: 0xE7 is -25, for 25 frames a second,
    // and 0x28 is 40 ticks a frame.
    write_bytes(path("SMPTE.MID"), joined({midi_header(0, 1, 0xE728), midi_track({0x00, 0x90, 60, 100})}));
    // After the delta comes 60, whose top bit is clear: a data byte that leans on an earlier
    // status, where there is none.
    write_bytes(path("RUNNING.MID"), midi_file(96, {{0x00, 60, 100}}));
    // The length 8F FF FF 7F reads as 33554431 bytes, while a single byte of text follows.
    write_bytes(path("HUGE.MID"), midi_file(96, {{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'a'}}));
    write_bytes(path("ZERO.MID"), joined({midi_header(0, 1, 0), midi_track({0x00, 0x90, 60, 100})}));
    // One tick a quarter at 16.8 s a quarter, and 2^28 ticks to the end: 143 years.
    write_bytes(path("ENDLESS.MID"), midi_file(1, {joined({set_tempo(0, 0xFFFFFF), end_of_track(0x0FFFFFFF)})}));
    // More notes than a music file the workbench loads can hold.
    Bytes notes;
    // Each pass adds two events of four bytes, 1600000 bytes in all, well above the 1048560 that
    // the message names as the limit.
    for (int i = 0; i < 200000; ++i)
        notes.insert(notes.end(), {0x01, 0x90, 60, 100, 0x01, 0x90, 60, 0});
    write_bytes(path("BIG.MID"), midi_file(96, {notes}));
    write_bytes(path("TEXT.TXT"), Bytes(100, 'x'));
    const Bytes whole_bank = marked_bank();
    write_bytes(path("BANK.IBK"), Bytes(whole_bank.begin(), whole_bank.begin() + 3000));
    write_bytes(path("EMPTY.CMF"), cmf_file({0x00, 0xFF, 0x2F, 0x00}));
    write_bytes(path("SONG.CMF"), cmf_file({0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00}, {0x0101, 48, 96, 2, {}}));
    write_bytes(path("OLD.CMF"), Bytes{1, 2, 3});
    write_bytes(path("OLD.MID"), Bytes{4, 5, 6});
    fs::create_directory(path("DIR"));
    // Taken after all the files and the folder are made. Anything a refused command adds or
    // removes, a half-written or temporary file included, then shows as a difference.
    const auto before = names();

    const std::string bank = " --instruments " + quoted("SONG.CMF");
    struct Case {
        std::string arguments;
        std::string message; // "": any one line
    };
    // First come MIDI files that cannot be read or are too long, then unfit banks, then faulty
    // arguments and targets, then the same for export. The folder NO is not made, so writing into
    // it has to fail.
    const Case cases[] = {
        {"import " + quoted("CUT.MID") + " " + quoted("NEW.CMF") + bank,
         path("CUT.MID") + ": track 1: cut off (its chunk runs past the end of the file)"},
        {"import " + quoted("SMPTE.MID") + " " + quoted("NEW.CMF") + bank,
         path("SMPTE.MID") + ": time in SMPTE frames is not taken; ticks per quarter note are"},
        {"import " + quoted("RUNNING.MID") + " " + quoted("NEW.CMF") + bank,
         path("RUNNING.MID") + ": track 1: running status with no event before it"},
        {"import " + quoted("HUGE.MID") + " " + quoted("NEW.CMF") + bank, path("HUGE.MID") + ": track 1: an event runs past the end of its track"},
        {"import " + quoted("ZERO.MID") + " " + quoted("NEW.CMF") + bank, path("ZERO.MID") + ": 0 ticks per quarter note"},
        {"import " + quoted("ENDLESS.MID") + " " + quoted("NEW.CMF") + bank, path("ENDLESS.MID") + ": lasts more than a day"},
        {"import " + quoted("BIG.MID") + " " + quoted("NEW.CMF") + bank,
         path("BIG.MID") + ": the music file would take 1600079 bytes, more than the 1048560 the workbench plays"},
        {"import " + quoted("TEXT.TXT") + " " + quoted("NEW.CMF") + bank, path("TEXT.TXT") + ": not a standard MIDI file"},
        {"import " + quoted("NONE.MID") + " " + quoted("NEW.CMF") + bank, "cannot open " + path("NONE.MID") + ": No such file or directory"},
        {"import " + quoted("SONG.MID") + " " + quoted("NEW.CMF") + " --instruments " + quoted("TEXT.TXT"),
         path("TEXT.TXT") + ": not a music file, instrument bank (.ibk, .bnk), instrument (.sbi), GENMIDI lump (.op2) or .wad file"},
        {"import " + quoted("SONG.MID") + " " + quoted("NEW.CMF") + " --instruments " + quoted("BANK.IBK"),
         path("BANK.IBK") + ": an instrument bank cut off (3000 of its 3204 bytes)"},
        {"import " + quoted("SONG.MID") + " " + quoted("NEW.CMF") + " --instruments " + quoted("EMPTY.CMF"),
         path("EMPTY.CMF") + ": a music file without instruments"},
        {"import " + quoted("SONG.MID") + " " + quoted("NEW.CMF"),
         "import needs --instruments BANK (a music file, an instrument bank (.ibk, .bnk), an instrument (.sbi), a GENMIDI lump "
         "(.op2) or a .wad file)"},
        {"import " + quoted("SONG.MID") + " " + quoted("NEW.CMF") + " --instruments", ""},
        {"import " + quoted("SONG.MID") + bank, ""},
        {"import " + quoted("SONG.MID") + " " + quoted("NEW.CMF") + bank + " --tempo 2", "unknown option --tempo; usage: cardkit import SONG.mid NEW.cmf --instruments BANK [--rhythm on|off|auto] [--force]"},
        {"import " + quoted("SONG.MID") + " " + quoted("OLD.CMF") + bank, path("OLD.CMF") + " exists (--force replaces it)"},
        {"import " + quoted("SONG.MID") + " " + quoted("DIR") + bank + " --force", path("DIR") + " is a folder"},
        {"import " + quoted("SONG.MID") + " " + quoted("NO/NEW.CMF") + bank, ""},
        {"export " + quoted("SONG.MID") + " " + quoted("NEW.MID"), path("SONG.MID") + ": not a Creative Music File"},
        {"export '" + data_file("cmf/bad-offsets.cmf") + "' " + quoted("NEW.MID"), ""},
        {"export " + quoted("NONE.CMF") + " " + quoted("NEW.MID"), "cannot open " + path("NONE.CMF") + ": No such file or directory"},
        {"export " + quoted("SONG.CMF") + " " + quoted("OLD.MID"), path("OLD.MID") + " exists (--force replaces it)"},
        {"export " + quoted("SONG.CMF") + " " + quoted("NO/NEW.MID"), ""},
        {"export " + quoted("SONG.CMF"), "usage: cardkit export SONG.cmf SONG.mid [--force]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result r = cardkit(c.arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(one_line(r.err)) << r.err;
        // Cases with an empty message leave the wording open; the status, the single line of error
        // and the unchanged folder are still checked for them.
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, "cardkit: " + c.message + "\n");
        }
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(names(), before);
    }
    // The list of names would not show an overwritten file, so the bytes of the two old files are
    // compared as well. This must come before the --force commands, which replace them.
    EXPECT_EQ(read_bytes(path("OLD.CMF")), (Bytes{1, 2, 3}));
    EXPECT_EQ(read_bytes(path("OLD.MID")), (Bytes{4, 5, 6}));

    // --force replaces them.
    ASSERT_EQ(cardkit("import " + quoted("SONG.MID") + " " + quoted("OLD.CMF") + bank + " --force").status, 0);
    EXPECT_EQ(play(read_bytes(path("OLD.CMF"))).notes.size(), 1u);
    ASSERT_EQ(cardkit("export " + quoted("SONG.CMF") + " " + quoted("OLD.MID") + " --force").status, 0);
    EXPECT_EQ(read_midi(path("OLD.MID")).notes.size(), 1u);
}

} // namespace
