// cardkit export and import as a user runs them: music files to standard MIDI files and back,
// each side read by the library's own readers and the music played through by the sequencer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cardkit_fixture.h"
#include "pc/card/cmf_sequencer.h"
#include "sound/cmf_file.h"
#include "sound/fm_bank.h"
#include "sound/midi_file.h"
#include "sound/midi_test_support.h"

using namespace cardkit_test;
using namespace sound;

namespace {

constexpr std::uint8_t gm_drum[5] = {36, 38, 45, 49, 42}; // bass drum, snare, tom, cymbal, hi-hat

// A note as the player strikes it.
struct Struck {
    std::uint64_t tick = 0;
    double seconds = 0;
    int channel = 0;
    int note = 0;
    int instrument = 0;
    bool drum = false;
};

struct Played {
    CmfHeader header;
    std::vector<Struck> notes;
    std::uint64_t notes_cut = 0;
    double seconds = 0;
    bool rhythm = false;
    std::vector<FmInstrument> instruments;
    std::vector<int> markers;
};

// A music file played through by the sequencer, every note-on taken down as it is played.
Played play(const Bytes& file)
{
    Played p;
    EXPECT_EQ(cmf_check(file.data(), file.size(), p.header), "");
    pc::card::Sequencer seq;
    for (std::size_t i = 0; p.header.instrument_offset && i < p.header.instrument_count; ++i) {
        FmInstrument instrument;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(p.header.instrument_offset + 16 * i), 16, instrument.begin());
        p.instruments.push_back(instrument);
    }
    seq.instruments = p.instruments;
    struct Context {
        Played* p;
        pc::card::Sequencer* seq;
    } context{&p, &seq};
    seq.watch = pc::card::MusicWatch{&context, [](void* c, const pc::card::MusicEvent& e) {
                                         auto& [p, seq] = *static_cast<Context*>(c);
                                         const int channel = e.status & 0x0F;
                                         if ((e.status & 0xF0) == 0x90 && e.data2 != 0)
                                             p->notes.push_back(Struck{seq->tick, seq->seconds, channel, e.data1, seq->program[channel],
                                                                       seq->rhythm && channel >= 11});
                                         if ((e.status & 0xF0) == 0xB0 && e.data1 == 0x66)
                                             p->markers.push_back(e.data2);
                                         p->rhythm = p->rhythm || seq->rhythm || ((e.status & 0xF0) == 0xB0 && e.data1 == 0x67);
                                     }};
    seq_start(seq, Bytes(file.begin() + p.header.music_offset, file.end()), p.header.ticks_per_second,
              cmf_tempo_base(p.header));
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

Midi read_midi(const std::string& file)
{
    Midi m;
    const Bytes bytes = read_bytes(file);
    EXPECT_EQ(midi_read(bytes.data(), bytes.size(), m.song), "");
    const MidiClock clock = midi_clock(m.song);
    for (const MidiTrack& track : m.song.tracks)
        for (const MidiEvent& e : track.events) {
            m.events.push_back(e);
            if ((e.status & 0xF0) == 0x90 && e.data2 != 0)
                m.notes.push_back(Heard{midi_seconds(clock, e.tick), e.status & 0x0F, e.data1});
            if (e.status == 0xFF && e.data1 == midi_meta_tempo)
                m.tempos.push_back(static_cast<std::uint32_t>(m.song.bytes[e.offset] << 16 | m.song.bytes[e.offset + 1] << 8 |
                                                              m.song.bytes[e.offset + 2]));
            else if (e.status == 0xFF)
                m.texts.push_back(std::to_string(e.data1) + ":" + midi_text(m.song, e));
        }
    return m;
}

class Midifiles : public Cardkit {
protected:
    Result cardkit(const std::string& arguments) const { return run_with("", arguments); }
    std::string quoted(const std::string& name) const { return "'" + path(name) + "'"; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename() != "stdout" && entry.path().filename() != "stderr")
                all.push_back(entry.path().filename().string());
        std::sort(all.begin(), all.end());
        return all;
    }
};

// Export: each note on its MIDI channel (the drums on channel 10 as General MIDI's), at the time
// the player strikes it, to within a millisecond.
void expect_same_notes(const Played& played, const Midi& midi)
{
    ASSERT_EQ(midi.notes.size(), played.notes.size());
    double worst = 0;
    for (std::size_t i = 0; i < played.notes.size(); ++i) {
        const Struck& s = played.notes[i];
        const Heard& h = midi.notes[i];
        SCOPED_TRACE("note " + std::to_string(i));
        worst = std::max(worst, std::abs(h.seconds - s.seconds));
        if (s.drum) {
            EXPECT_EQ(h.channel, 9);
            EXPECT_EQ(h.note, gm_drum[s.channel - 11]);
        } else {
            EXPECT_EQ(h.channel, s.channel);
            EXPECT_EQ(h.note, s.note);
        }
    }
    EXPECT_LT(worst, 1e-3);
}

class SharedSongs : public Midifiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(SharedSongs, ExportPlacesEveryNoteWhereThePlayerPlaysItAndImportBringsItBack)
{
    const std::string song = data_file(std::string("cmf/") + GetParam());
    const Bytes original = read_bytes(song);
    const Played before = play(original);
    ASSERT_TRUE(before.rhythm);

    const Result exported = cardkit("export '" + song + "' " + quoted("SONG.MID"));
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.err, "");
    char summary[64];
    std::snprintf(summary, sizeof summary, "%zu notes, %.2f seconds\n", before.notes.size(), before.seconds);
    EXPECT_EQ(exported.out, summary);
    const Midi midi = read_midi(path("SONG.MID"));
    EXPECT_EQ(midi.song.format, 0);
    ASSERT_EQ(midi.song.tracks.size(), 1u);
    EXPECT_EQ(midi.song.division, before.header.ticks_per_quarter);
    ASSERT_FALSE(midi.tempos.empty());
    EXPECT_EQ(midi.tempos[0], static_cast<std::uint32_t>(std::lround(1e6 * before.header.ticks_per_quarter /
                                                                      before.header.ticks_per_second)));
    expect_same_notes(before, midi);
    EXPECT_NEAR(midi_seconds(midi_clock(midi.song), midi.song.tracks[0].end), before.seconds, 1e-3);

    // Back with the song's own instruments: every note at its tick, with its instrument.
    const Result imported = cardkit("import " + quoted("SONG.MID") + " " + quoted("BACK.CMF") + " --instruments '" + song + "'");
    ASSERT_EQ(imported.status, 0) << imported.err;
    const Played after = play(read_bytes(path("BACK.CMF")));
    EXPECT_EQ(after.header.ticks_per_second, before.header.ticks_per_second);
    EXPECT_EQ(after.header.ticks_per_quarter, before.header.ticks_per_quarter);
    EXPECT_EQ(after.instruments, before.instruments);
    ASSERT_EQ(after.notes.size(), before.notes.size());
    for (std::size_t i = 0; i < before.notes.size(); ++i) {
        const Struck &b = before.notes[i], &a = after.notes[i];
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_EQ(a.tick, b.tick);
        EXPECT_EQ(a.drum, b.drum);
        EXPECT_EQ(a.channel, b.channel);
        EXPECT_EQ(a.instrument, b.instrument);
        if (!a.drum) { // drums come back at General MIDI's note
            EXPECT_EQ(a.note, b.note);
        }
    }
    EXPECT_NEAR(after.seconds, before.seconds, 1e-9);
    // Both play with the same voices, so the same notes find them all busy, and import says so.
    EXPECT_EQ(after.notes_cut, before.notes_cut);
    EXPECT_EQ(imported.err, before.notes_cut == 0 ? std::string()
                                                  : "cardkit: " + std::to_string(before.notes_cut) +
                                                        (before.notes_cut == 1 ? " note is" : " notes are") +
                                                        " cut short: " + (before.notes_cut == 1 ? "it comes" : "they come") +
                                                        " while all 6 melodic voices play\n");
}

INSTANTIATE_TEST_SUITE_P(Songs, SharedSongs, ::testing::Values("2.cmf", "sndtrack.cmf", "michaeld.cmf"),
                         [](const auto& info) {
                             std::string n = info.param;
                             return n.substr(0, n.find('.'));
                         });

TEST_F(Midifiles, ExportKeepsTheTempoEventsLabelsAndControllersOfTheFile)
{
    // The variant that follows its tempo: the same tempos in the MIDI file, the notes in time.
    const TempoSong tempo_song;
    write_bytes(path("TEMPO.CMF"), tempo_song.file());
    ASSERT_EQ(cardkit("export " + quoted("TEMPO.CMF") + " " + quoted("TEMPO.MID")).status, 0);
    const Midi tempo = read_midi(path("TEMPO.MID"));
    EXPECT_EQ(tempo.song.division, 384);
    EXPECT_EQ(tempo.tempos, (std::vector<std::uint32_t>{419580, 250000, 1000000}));
    expect_same_notes(play(tempo_song.file()), tempo);

    // A version-1.1 song with labels, a marker, rhythm mode, a transpose and melodic notes on
    // channel 9, which leave channel 10 to percussion.
    const std::string texts = std::string("Title\0Composer\0Remarks", 23);
    const Bytes music = joined({{0x00, 0xB0, 0x67, 0x01, 0x00, 0xB0, 0x66, 0x07, 0x00, 0xB9, 0x68, 46, 0x00, 0x99, 60, 100,
                                 0x00, 0x9B, 54, 100, 0x10, 0x89, 60, 0, 0x00, 0x9B, 54, 0, 0x00, 0xB2, 0x69, 25},
                                meta(0, 0x51, {0x07, 0xA1, 0x20}), {0x20, 0x92, 64, 90, 0x10, 0x82, 64, 0}, meta(0, 0x2F, {})});
    Bytes file = cmf_file(music, {0x0101, 48, 96, 2, Bytes(texts.begin(), texts.end())});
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
    const Bytes body(back.begin() + played.header.music_offset, back.end());
    const Bytes transpose = {0xB0, 0x68, 46};
    EXPECT_NE(std::search(body.begin(), body.end(), transpose.begin(), transpose.end()), body.end());
}

} // namespace
