// MIDI files as other tools take them and as people have them: exports that Python's mido and
// fluidsynth read, with every note ended where the card ended it and texts in UTF-8; imports
// with AdLib banks and Doom's GENMIDI, rhythm mode where it pays, and the sustain pedal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cardkit_fixture.h"
#include "pc/card/cmf_sequencer.h"
#include "sound/cmf_file.h"
#include "sound/cmf_test_support.h"
#include "sound/fm_bank.h"
#include "sound/midi_file.h"
#include "sound/midi_test_support.h"

using namespace cardkit_test;
using namespace sound;

namespace {

class MidiTools : public Cardkit {
protected:
    Result cardkit(const std::string& arguments) const { return run_with("", arguments); }
    std::string quoted(const std::string& name) const { return "'" + path(name) + "'"; }
};

Bytes ev(std::initializer_list<int> bytes)
{
    Bytes b;
    for (const int v : bytes)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

// Ten notes struck at once on nine voices, the tenth taking the first's voice; the last note
// still held when the song ends.
Bytes stolen_and_held()
{
    Bytes m;
    for (int n = 0; n < 10; ++n)
        m = joined({m, ev({0x00, 0x90, 60 + n, 100})});
    m = joined({m, ev({0x30, 0x80, 61, 0, 0x00, 0x90, 50, 100, 0x30, 0xFF, 0x2F, 0x00})});
    return cmf_file(m, {0x0101, 48, 96, 1, {}});
}

// Meta events of lengths wrong for their kind, as real music files hold them, and a text with a
// code page 437 letter.
Bytes odd_metas()
{
    const Bytes m = joined({meta(0, 0x01, {'K', 0x84, 'r', 'b', 'i', 's'}), meta(0, 0x58, {4, 2, 24, 8, 0}), meta(0, 0x59, {0}),
                            ev({0x00, 0x90, 60, 100, 0x30, 0x80, 60, 0}), meta(0, 0x54, {}), meta(0, 0x2F, {})});
    const std::string composer("J\xA0", 2);
    Bytes file = cmf_file(m, {0x0101, 48, 96, 1, Bytes(composer.begin(), composer.end())});
    file.insert(file.begin() + 42, 0); // the composer's end, before the instrument
    file[16] = 40;                     // the composer's offset
    file[6] = 43;                      // the instrument block, and the music, one further
    file[8] = static_cast<std::uint8_t>(file[8] + 1);
    return file;
}

std::string python_of_notes()
{
    // For each MIDI file: whether mido reads it, the notes it never ends, and its texts.
    return R"(
import json, sys, mido
for name in sys.argv[1:]:
    song = mido.MidiFile(name)
    held, texts = {}, []
    for track in song.tracks:
        for m in track:
            if m.type == 'note_on' and m.velocity > 0:
                held[(m.channel, m.note)] = held.get((m.channel, m.note), 0) + 1
            elif m.type in ('note_on', 'note_off') and held.get((m.channel, m.note), 0) > 0:
                held[(m.channel, m.note)] -= 1
            elif m.type == 'text':
                texts.append(m.text.encode('latin1').decode('utf-8'))  # mido reads texts as Latin-1
    print(json.dumps({'file': name, 'unended': sum(held.values()), 'texts': texts}))
)";
}

TEST_F(MidiTools, EveryExportReadsInMidoAndFluidsynthWithEveryNoteEnded)
{
    std::vector<std::string> exports;
    const std::vector<std::pair<std::string, Bytes>> songs = {
        {"2", read_bytes(data_file("cmf/2.cmf"))},
        {"sndtrack", read_bytes(data_file("cmf/sndtrack.cmf"))},
        {"michaeld", read_bytes(data_file("cmf/michaeld.cmf"))},
        {"tempo", TempoSong{}.file()},
        {"stolen", stolen_and_held()},
        {"metas", odd_metas()}};
    for (const auto& [name, file] : songs) {
        write_bytes(path(name + ".cmf"), file);
        const Result r = cardkit("export " + quoted(name + ".cmf") + " " + quoted(name + ".mid"));
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
        exports.push_back(path(name + ".mid"));
    }
    std::ofstream(path("notes.py")) << python_of_notes();
    std::string files;
    for (const std::string& e : exports)
        files += " '" + e + "'";
    const Result mido = run("/usr/bin/python3 " + quoted("notes.py") + files);
    ASSERT_EQ(mido.status, 0) << mido.err;
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = mido.out.find("\"unended\": 0", at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(lines, exports.size()) << "every note ended\n" << mido.out;
    EXPECT_NE(mido.out.find("\"K\\u00e4rbis\""), std::string::npos) << "the text as UTF-8\n" << mido.out;

    const std::string soundfont = "/usr/share/sounds/sf2/default-GM.sf2";
    if (run("command -v fluidsynth").status != 0 || !fs::exists(soundfont))
        GTEST_SKIP() << "fluidsynth or its General MIDI sound font is not installed";
    for (const std::string& e : exports) {
        SCOPED_TRACE(e);
        const Result r = run("fluidsynth -ni -q -F " + quoted("out.wav") + " -r 22050 '" + soundfont + "' '" + e + "'");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.find("nvalid"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("nvalid"), std::string::npos) << r.err;
        EXPECT_GT(fs::file_size(path("out.wav")), 1000u);
    }
}

// A note-on of a MIDI file, or its note-off.
struct Note {
    std::uint64_t tick;
    int note;
    bool on;
    bool operator==(const Note&) const = default;
};

std::vector<Note> notes_of(const std::string& file, int channel)
{
    const Bytes bytes = read_bytes(file);
    MidiSong song;
    EXPECT_EQ(midi_read(bytes.data(), bytes.size(), song), "");
    std::vector<Note> notes;
    for (const MidiEvent& e : song.tracks[0].events)
        if ((e.status & 0x0F) == channel && ((e.status & 0xF0) == 0x80 || (e.status & 0xF0) == 0x90))
            notes.push_back({e.tick, e.data1, (e.status & 0xF0) == 0x90 && e.data2 != 0});
    return notes;
}

TEST_F(MidiTools, NotesEndWhereTheCardEndedThem)
{
    write_bytes(path("S.CMF"), stolen_and_held());
    ASSERT_EQ(cardkit("export " + quoted("S.CMF") + " " + quoted("S.MID")).status, 0);
    const std::vector<Note> notes = notes_of(path("S.MID"), 0);
    std::vector<Note> want;
    for (int n = 0; n < 9; ++n)
        want.push_back({0, 60 + n, true});
    want.push_back({0, 60, false}); // the tenth note takes the first's voice
    want.push_back({0, 69, true});
    want.push_back({48, 61, false});
    want.push_back({48, 50, true});
    for (const int n : {62, 63, 64, 65, 66, 67, 68, 69, 50}) // the song ends: every voice stops
        want.push_back({96, n, false});
    std::sort(want.begin() + 13, want.end(), [](const Note& a, const Note& b) { return a.note < b.note; });
    std::vector<Note> got = notes;
    ASSERT_EQ(got.size(), want.size());
    std::sort(got.begin() + 13, got.end(), [](const Note& a, const Note& b) { return a.note < b.note; });
    EXPECT_EQ(got, want);
}

TEST_F(MidiTools, MetasOfAWrongLengthAreMendedOrLeftOutAndTextsAreUtf8BothWays)
{
    write_bytes(path("M.CMF"), odd_metas());
    const Result r = cardkit("export " + quoted("M.CMF") + " " + quoted("M.MID"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "cardkit: 2 meta events too short for their kind left out (SMPTE offset, key signature)\n"
                     "cardkit: 1 meta event too long for its kind cut to its length (time signature)\n");
    const Bytes bytes = read_bytes(path("M.MID"));
    MidiSong song;
    ASSERT_EQ(midi_read(bytes.data(), bytes.size(), song), "");
    std::vector<std::string> texts;
    for (const MidiEvent& e : song.tracks[0].events) {
        EXPECT_FALSE(e.status == 0xFF && (e.data1 == 0x54 || e.data1 == 0x59)) << "left out";
        if (e.status == 0xFF && e.data1 == 0x58) {
            EXPECT_EQ(e.size, 4u);
        }
        if (e.status == 0xFF && e.data1 == 0x01)
            texts.push_back(midi_text(song, e));
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Composer: J\xC3\xA1", "K\xC3\xA4rbis"}));
    // Back: the composer in code page 437 again.
    ASSERT_EQ(cardkit("import " + quoted("M.MID") + " " + quoted("B.CMF") + " --instruments " + quoted("M.CMF")).status, 0);
    const Bytes back = read_bytes(path("B.CMF"));
    CmfHeader header;
    ASSERT_EQ(cmf_check(back.data(), back.size(), header), "");
    EXPECT_EQ(cmf_label(back.data(), back.size(), header, header.composer_offset), std::string("J\xA0", 2));
}

// A music file made by import, played through: its notes as (tick, channel, note, instrument)
// and whether rhythm mode came on.
struct Imported {
    std::vector<std::array<int, 4>> notes;
    bool rhythm = false;
    std::size_t instruments = 0;
};

Imported play_imported(const Bytes& file)
{
    Imported im;
    CmfHeader header;
    EXPECT_EQ(cmf_check(file.data(), file.size(), header), "");
    im.instruments = header.instrument_count;
    pc::card::Sequencer seq;
    struct Context {
        Imported* im;
        pc::card::Sequencer* seq;
    } context{&im, &seq};
    seq.watch = pc::card::MusicWatch{&context, [](void* c, const pc::card::MusicEvent& e) {
                                         auto& [im, seq] = *static_cast<Context*>(c);
                                         const int channel = e.status & 0x0F;
                                         if ((e.status & 0xF0) == 0x90 && e.data2 != 0)
                                             im->notes.push_back({static_cast<int>(seq->tick), channel, e.data1,
                                                                  seq->program[static_cast<std::size_t>(channel)]});
                                         if ((e.status & 0xF0) == 0xB0 && e.data1 == 0x67 && e.data2)
                                             im->rhythm = true;
                                     }};
    seq_start(seq, Bytes(file.begin() + header.music_offset, file.end()), header.ticks_per_second, cmf_tempo_base(header));
    while (seq_tick(seq))
        seq_skip_wait(seq);
    return im;
}

Bytes midi_note(std::uint32_t delta, int status, int note, int velocity)
{
    return joined({vlq(delta), ev({status, note, velocity})});
}

// A piano part and a few percussion notes: bass drum 36 and closed hi-hat 42.
Bytes band()
{
    const Bytes track = joined({ev({0x00, 0xC0, 5}), midi_note(0, 0x90, 60, 100), midi_note(0, 0x99, 36, 100),
                                midi_note(48, 0x89, 36, 0), midi_note(0, 0x99, 42, 90), midi_note(48, 0x80, 60, 0),
                                midi_note(0, 0x89, 42, 0), end_of_track(0)});
    return midi_file(96, {track});
}

TEST_F(MidiTools, ImportTakesAdlibBanksAndDoomsGenmidiWithItsPercussion)
{
    write_bytes(path("BAND.MID"), band());
    // An AdLib bank: rhythm mode, each drum with the instrument the bank marks for it.
    write_bytes(path("KIT.BNK"), drum_kit_bank());
    Result r = cardkit("import " + quoted("BAND.MID") + " " + quoted("A.CMF") + " --instruments " + quoted("KIT.BNK"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Imported a = play_imported(read_bytes(path("A.CMF")));
    EXPECT_TRUE(a.rhythm);
    EXPECT_EQ(a.instruments, 6u);
    EXPECT_EQ(a.notes, (std::vector<std::array<int, 4>>{{0, 0, 60, 5}, {0, 11, 36, 1}, {48, 15, 42, 5}}))
        << "program 6 plays the sixth instrument, the bass drum BDRUM and the hi-hat HIHAT";
    // The bank of the shared data, of more instruments than programs name: the music file keeps
    // the three the song plays.
    const std::string shared = std::string(VOX_SHARED_TESTDATA_DIR) + "/bank/insmaker_standard.bnk";
    if (fs::exists(shared)) {
        r = cardkit("import " + quoted("BAND.MID") + " " + quoted("S.CMF") + " --instruments '" + shared + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const Imported s = play_imported(read_bytes(path("S.CMF")));
        EXPECT_EQ(s.instruments, 3u);
        EXPECT_EQ(s.notes[1], (std::array<int, 4>{0, 11, 36, 1}));
    }

    const std::string wad = "/usr/share/games/doom/freedoom2.wad";
    if (!fs::exists(wad))
        GTEST_SKIP() << wad << " is not installed (Debian package freedoom)";
    // Doom's GENMIDI: the percussion notes as melodic notes of their own instruments, at the
    // notes they are fixed at; the instruments the song plays, in the order it first plays them.
    for (const std::string bank : {wad, path("GENMIDI.OP2")}) {
        SCOPED_TRACE(bank);
        if (bank != wad) { // the lump on its own, as an .op2 file
            const Result cut = run("/usr/bin/python3 -c \"import struct; d = open('" + wad +
                                   "', 'rb').read(); n, at = struct.unpack_from('<ii', d, 4); "
                                   "l = [struct.unpack_from('<ii8s', d, at + 16 * i) for i in range(n)]; "
                                   "p, s, _ = next(e for e in l if e[2].rstrip(b'\\\\0') == b'GENMIDI'); "
                                   "open('" + bank + "', 'wb').write(d[p:p + s])\"");
            ASSERT_EQ(cut.status, 0) << cut.err;
        }
        r = cardkit("import " + quoted("BAND.MID") + " " + quoted("G.CMF") + " --force --instruments '" + bank + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Imported g = play_imported(read_bytes(path("G.CMF")));
        EXPECT_FALSE(g.rhythm);
        EXPECT_EQ(g.instruments, 3u);
        // Each note where the lump puts it: the piano's moved by its note offset, each percussion
        // note at its instrument's fixed note (freedoom's lumps differ between its versions).
        const Bytes lump = read_bytes(wad);
        FmBank doom;
        ASSERT_EQ(fm_bank_read(lump.data(), lump.size(), doom), "");
        const auto fixed = [&](int note) {
            const FmBank::Percussion& p = doom.percussion[static_cast<std::size_t>(note)];
            return p.note + doom.note_offsets[static_cast<std::size_t>(p.instrument)];
        };
        EXPECT_EQ(g.notes, (std::vector<std::array<int, 4>>{{0, 0, 60 + doom.note_offsets[5], 0}, {0, 9, fixed(36), 1}, {48, 9, fixed(42), 2}}));
    }
    // The whole of a real song with it: every percussion note has its instrument.
    const std::string e1m1 = std::string(VOX_SHARED_TESTDATA_DIR) + "/mid/d_e1m1.mid";
    if (!fs::exists(e1m1))
        return;
    r = cardkit("import '" + e1m1 + "' " + quoted("E1M1.CMF") + " --instruments '" + wad + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("percussion"), std::string::npos) << r.err;
    EXPECT_LE(play_imported(read_bytes(path("E1M1.CMF"))).instruments, 128u);
}

TEST_F(MidiTools, RhythmModeWhereItPlaysMoreThanItCutsOrAsAsked)
{
    // Nine-voice chords for 40 beats and a single drum stroke: rhythm mode would take three
    // voices from every chord for one note.
    Bytes track = ev({0x00, 0xC0, 1});
    for (int beat = 0; beat < 40; ++beat) {
        for (int n = 0; n < 9; ++n)
            track = joined({track, midi_note(0, 0x90, 50 + 3 * n, 100)});
        if (beat == 20)
            track = joined({track, midi_note(0, 0x99, 38, 100)});
        for (int n = 0; n < 9; ++n)
            track = joined({track, midi_note(n == 0 ? 48 : 0, 0x80, 50 + 3 * n, 0)});
    }
    write_bytes(path("CHORDS.MID"), midi_file(96, {joined({track, end_of_track(0)})}));
    write_bytes(path("BAND.MID"), band());
    write_bytes(path("KIT.BNK"), drum_kit_bank());
    const std::string bank = " --instruments " + quoted("KIT.BNK");
    Result r = cardkit("import " + quoted("CHORDS.MID") + " " + quoted("AUTO.CMF") + bank);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "cardkit: rhythm mode is left off: its drums would play 1 of the 1 percussion notes and cut 120 melodic "
                     "notes short (--rhythm on plays them)\n"
                     "cardkit: 1 percussion note has no drum while rhythm mode is off and is left out (note 38)\n");
    EXPECT_FALSE(play_imported(read_bytes(path("AUTO.CMF"))).rhythm);
    r = cardkit("import " + quoted("CHORDS.MID") + " " + quoted("ON.CMF") + bank + " --rhythm on");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(play_imported(read_bytes(path("ON.CMF"))).rhythm);
    EXPECT_NE(r.err.find("cardkit: 120 notes are cut short"), std::string::npos) << r.err;
    // Where drums carry the song they play.
    r = cardkit("import " + quoted("BAND.MID") + " " + quoted("BAND.CMF") + bank);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(play_imported(read_bytes(path("BAND.CMF"))).rhythm);
    r = cardkit("import " + quoted("BAND.MID") + " " + quoted("OFF.CMF") + bank + " --rhythm off");
    EXPECT_FALSE(play_imported(read_bytes(path("OFF.CMF"))).rhythm);
    EXPECT_EQ(cardkit("import " + quoted("BAND.MID") + " " + quoted("X.CMF") + bank + " --rhythm maybe").err,
              "cardkit: --rhythm takes on, off or auto\n");
}

TEST_F(MidiTools, TheSustainPedalHoldsNotesUntilItComesUp)
{
    // A note ended under the pedal sounds until the pedal comes up; one struck again under it
    // ends before it starts anew.
    const Bytes track = joined({midi_note(0, 0x90, 60, 100), ev({0x00, 0xB0, 64, 127}), midi_note(24, 0x80, 60, 0),
                                midi_note(24, 0x90, 64, 100), midi_note(12, 0x80, 64, 0), midi_note(12, 0x90, 64, 100),
                                ev({24, 0xB0, 64, 0}), midi_note(24, 0x80, 64, 0), end_of_track(0)});
    write_bytes(path("PEDAL.MID"), midi_file(96, {track}));
    write_bytes(path("BANK.CMF"), cmf_file({0x00, 0xFF, 0x2F, 0x00}, {0x0101, 48, 96, 1, {}}));
    ASSERT_EQ(cardkit("import " + quoted("PEDAL.MID") + " " + quoted("P.CMF") + " --instruments " + quoted("BANK.CMF")).status, 0);
    const Bytes file = read_bytes(path("P.CMF"));
    CmfHeader header;
    ASSERT_EQ(cmf_check(file.data(), file.size(), header), "");
    // The events as the player reads them, with their ticks (96 ticks a second, as the file's).
    std::vector<std::array<int, 3>> offs;
    pc::card::Sequencer seq;
    struct Context {
        std::vector<std::array<int, 3>>* offs;
        pc::card::Sequencer* seq;
    } context{&offs, &seq};
    seq.watch = pc::card::MusicWatch{&context, [](void* c, const pc::card::MusicEvent& e) {
                                         auto& [offs, seq] = *static_cast<Context*>(c);
                                         const bool on = (e.status & 0xF0) == 0x90 && e.data2 != 0;
                                         if ((e.status & 0xF0) == 0x80 || (e.status & 0xF0) == 0x90)
                                             offs->push_back({static_cast<int>(seq->tick), e.data1, on ? 1 : 0});
                                     }};
    seq_start(seq, Bytes(file.begin() + header.music_offset, file.end()), header.ticks_per_second, 0);
    while (seq_tick(seq))
        seq_skip_wait(seq);
    EXPECT_EQ(offs, (std::vector<std::array<int, 3>>{{0, 60, 1}, {48, 64, 1}, {72, 64, 0}, {72, 64, 1}, {96, 60, 0}, {120, 64, 0}}));
}

} // namespace
