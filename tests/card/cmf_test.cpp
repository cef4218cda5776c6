// Music files: the sequencer's register writes for the events and controllers of the format.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

#include "pc/card/cmf_sequencer.h"
#include "pc/card/fm_render.h"
#include "sound/cmf_file.h"
#include "sound/cmf_test_support.h"
#include "sound/sound_test_support.h"

using namespace sound_test;
using namespace pc::card;
using namespace sound;

namespace {

// The chip as a register image, plus every write in order.
struct Chip {
    std::array<std::uint8_t, 256> regs{};
    std::vector<std::pair<int, int>> writes;
    // Static, because the sequencer's output is a plain function pointer with a context; the
    // context is the Chip to write into.
    static void write(void* context, std::uint8_t reg, std::uint8_t value)
    {
        auto& c = *static_cast<Chip*>(context);
        c.regs[reg] = value;
        c.writes.emplace_back(reg, value);
    }
    // Bit 5 of a channel's 0xB0 register is its key. Drums in rhythm mode are keyed through 0xBD
    // instead, so this and keyed_count do not see them.
    bool keyed(int channel) const { return regs[0xB0 + channel] & 0x20; }
    double hz(int channel) const
    {
        // The F-number has ten bits, eight in 0xA0 and two in 0xB0, with the block in the three
        // bits above those. 0x44 and 0x32 give F-number 580 in block 4, and 580 * 49716 / 65536 is
        // 440 Hz.
        const int fnum = regs[0xA0 + channel] | ((regs[0xB0 + channel] & 3) << 8);
        const int block = (regs[0xB0 + channel] >> 2) & 7;
        return fnum * 49716.0 / std::pow(2.0, 20 - block);
    }
    int keyed_count() const
    {
        int n = 0;
        for (int c = 0; c < 9; ++c)
            n += keyed(c);
        return n;
    }
    int first_keyed() const
    {
        for (int c = 0; c < 9; ++c)
            if (keyed(c))
                return c;
        return -1;
    }
};

// A sequencer playing into its own register image. The output keeps the address of the chip
// member, so a Song must stay where it was built: a copy would still write into the first one's
// chip.
struct Song {
    Chip chip;
    Sequencer seq;
    explicit Song(const Bytes& music, std::vector<Instrument> instruments = {}, double ticks_per_second = 96,
                  std::uint16_t tempo_ticks_per_quarter = 0)
    {
        // Output and instruments are in place before the start, so that whatever seq_start writes
        // or looks up already finds them.
        seq.out = OplOut{&chip, Chip::write};
        seq.instruments = std::move(instruments);
        seq_start(seq, music, ticks_per_second, tempo_ticks_per_quarter);
    }
    // Plays the ticks; false once the music has ended.
    bool ticks(int count)
    {
        bool going = true;
        // The first call plays the events at tick 0. After ticks(1), ticks(16) therefore goes
        // through tick 16, including the events that fall on it.
        for (int i = 0; i < count && going; ++i)
            going = seq_tick(seq);
        return going;
    }
};

// Equal temperament with note 69 at 440 Hz; 57 gives 220 Hz. Fractions are allowed, so that the
// tests can ask for transposed pitches.
double note_hz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

TEST(Sequencer, NoteOnWithRunningStatusAndBothKindsOfNoteOff)
{
    // Two notes on channel 0 (the second by running status), one ended by 0x80, one by velocity 0.
    Song s({0x00, 0x90, 60, 100, 0x00, 64, 100, 0x10, 0x80, 60, 0, 0x10, 0x90, 64, 0, 0x00, 0xFF, 0x2F, 0x00});
    s.ticks(1);
    EXPECT_EQ(s.chip.keyed_count(), 2);
    s.ticks(16);
    EXPECT_EQ(s.chip.keyed_count(), 1);
    EXPECT_NEAR(s.chip.hz(s.chip.first_keyed()), note_hz(64), 0.5);
    // The last note-off and the end of track share tick 32, so the call that silences the chip is
    // also the one that reports the end.
    EXPECT_FALSE(s.ticks(16));
    EXPECT_EQ(s.chip.keyed_count(), 0);
}

TEST(Sequencer, PitchesAreTrueToA440)
{
    for (const int note : {33, 45, 57, 60, 69, 81, 93, 100}) {
        Song s({0x00, 0x90, static_cast<std::uint8_t>(note), 100, 0x00, 0xFF, 0x2F, 0x00});
        s.ticks(1);
        ASSERT_EQ(s.chip.keyed_count(), 1);
        // A hundredth of a semitone is a cent. F-numbers are whole, so some error is unavoidable:
        // half a step at F-number 345 is 2.5 cents, which the limit of 4 leaves room for.
        const double cents = 1200.0 * std::log2(s.chip.hz(s.chip.first_keyed()) / note_hz(note));
        EXPECT_LT(std::abs(cents), 4.0) << "note " << note;
    }
}

TEST(Sequencer, TransposeControllersCountIn128thsOfASemitone)
{
    struct Case {
        std::uint8_t controller;
        std::uint8_t value;
        double semitones;
    };
    // Controller 0x68 raises and 0x69 lowers by value/128: 64 on 0x69 is half a semitone down. The
    // smallest shift here, 0.25, is 25 cents, far outside the tolerance, so a controller that is
    // ignored fails the test.
    for (const Case c : {Case{0x68, 128 - 1, 127 / 128.0}, Case{0x69, 64, -0.5}, Case{0x68, 32, 0.25}, Case{0x69, 0, 0.0}}) {
        Song s({0x00, 0xB2, c.controller, c.value, 0x00, 0x92, 57, 100, 0x00, 0xFF, 0x2F, 0x00});
        s.ticks(1);
        const double cents = 1200.0 * std::log2(s.chip.hz(s.chip.first_keyed()) / note_hz(57 + c.semitones));
        EXPECT_LT(std::abs(cents), 4.0) << "controller " << int(c.controller) << " value " << int(c.value);
    }
}

TEST(Sequencer, DriverTransposeMovesLaterNotesBySemitones)
{
    Song s({0x00, 0x90, 60, 100, 0x00, 0x90, 62, 100, 0x00, 0xFF, 0x2F, 0x00});
    // Set after the start but before the first tick, since only notes struck from then on are
    // expected to move. 60 and 62 become 48 and 50, and the lower of the two is checked.
    s.seq.transpose = -12;
    s.ticks(1);
    EXPECT_EQ(s.chip.keyed_count(), 2);
    double low = 1e9;
    for (int c = 0; c < 9; ++c)
        if (s.chip.keyed(c))
            low = std::min(low, s.chip.hz(c));
    EXPECT_NEAR(low, note_hz(48), 0.3);
}

// Register offset of each chip channel's first operator; its second operator lies 3 higher.
// Channel 3 has its operators at 8 and 11, so its level registers are 0x48 and 0x4B.
constexpr int operator_offset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};

TEST(Sequencer, MelodicNotesTakeTheInstrumentsLevelsWhateverTheVelocity)
{
    // An additive patch, so that both operators are heard; the same note loud and soft on two
    // channels, and a third note at the softest velocity.
    const Instrument patch = {0x21, 0x31, 0x52, 0x85, 0xF3, 0xE4, 0x45, 0x56, 1, 2, 0x0F, 0, 0, 0, 0, 0};
    // The three program changes select entry 1 of the list, the patch, on channels 3 to 5; entry 0
    // is a different instrument, so a lookup that is one off shows up in the registers below.
    Song s({0x00, 0xC3, 1, 0x00, 0xC4, 1, 0x00, 0xC5, 1, 0x00, 0x93, 60, 127, 0x00, 0x94, 60, 32, 0x00, 0x95, 64, 1,
            0x00, 0xFF, 0x2F, 0x00},
           {default_instrument(), patch});
    s.ticks(1);
    ASSERT_EQ(s.chip.keyed_count(), 3);
    for (int c = 0; c < 9; ++c) {
        if (!s.chip.keyed(c))
            continue;
        SCOPED_TRACE("voice " + std::to_string(c));
        const int op = operator_offset[c];
        // The patch holds its bytes in pairs, first operator then second, so the two registers of
        // a pair are 3 apart: byte 2 goes to 0x40 and byte 3 to 0x43. Byte 10 belongs to the
        // channel and is indexed by c, not by op.
        EXPECT_EQ(s.chip.regs[0x20 + op], 0x21);
        EXPECT_EQ(s.chip.regs[0x23 + op], 0x31);
        EXPECT_EQ(s.chip.regs[0x40 + op], 0x52);
        EXPECT_EQ(s.chip.regs[0x43 + op], 0x85);
        EXPECT_EQ(s.chip.regs[0x60 + op], 0xF3);
        EXPECT_EQ(s.chip.regs[0x83 + op], 0x56);
        EXPECT_EQ(s.chip.regs[0xE0 + op], 1);
        EXPECT_EQ(s.chip.regs[0xE3 + op], 2);
        EXPECT_EQ(s.chip.regs[0xC0 + c], 0x0F);
    }
}

// Rhythm mode on, the drum instrument on all five drum channels, one stroke of each at `velocity`.
Bytes drum_strokes(int velocity)
{
    // One controller event on channel 0 switches the mode for the whole chip; it comes first, so
    // that channels 11 to 15 are already drums when their notes arrive.
    Bytes music = {0x00, 0xB0, 0x67, 1};
    for (std::uint8_t channel = 0x0B; channel <= 0x0F; ++channel)
        music.insert(music.end(), {0x00, static_cast<std::uint8_t>(0xC0 | channel), 1, 0x00,
                                   static_cast<std::uint8_t>(0x90 | channel), 60, static_cast<std::uint8_t>(velocity)});
    music.insert(music.end(), {0x00, 0xFF, 0x2F, 0x00});
    return music;
}

TEST(Sequencer, DrumLevelsFollowTheVelocityTable)
{
    // Key scaling bits in both level bytes: they stay, only the output level is set.
    const Instrument drum = {0x01, 0x02, 0x9A, 0x45, 0xF3, 0xE4, 0x45, 0x56, 0, 0, 0x0E, 0, 0, 0, 0, 0};
    struct Case {
        int velocity;
        int level;
    };
    // The measured points, from the loudest down.
    const Case measured[] = {{0x7F, 0x00}, {0x7C, 0x00}, {0x7B, 0x09}, {0x73, 0x0A}, {0x6B, 0x0B}, {0x63, 0x0C},
                             {0x5B, 0x0D}, {0x53, 0x0E}, {0x4B, 0x0F}, {0x43, 0x10}, {0x3B, 0x11}, {0x33, 0x13},
                             {0x2B, 0x15}, {0x23, 0x19}, {0x1B, 0x1B}, {0x13, 0x1D}, {0x0B, 0x1F}, {0x03, 0x21},
                             {0x02, 0x21}};
    // Each point, and the velocity just above the next point down, which takes that point's value;
    // 1 lies below every point and takes the lowest one's.
    std::vector<Case> cases = {{0x7D, 0x00}, {0x01, 0x21}};
    // From the point at 0x7B this also makes 0x7A, which expects 0x0A, the level of the point at
    // 0x73. Neighbours such as 0x7C and 0x7B have no velocity between them and add nothing.
    for (std::size_t i = 0; i < std::size(measured); ++i) {
        cases.push_back(measured[i]);
        if (i + 1 < std::size(measured) && measured[i].velocity - 1 > measured[i + 1].velocity)
            cases.push_back({measured[i].velocity - 1, measured[i + 1].level});
    }
    for (const Case c : cases) {
        SCOPED_TRACE("velocity " + std::to_string(c.velocity));
        Song s(drum_strokes(c.velocity), {default_instrument(), drum});
        s.ticks(1);
        // Bits 0 to 4 are the five drums; all must have been struck before their levels mean
        // anything.
        ASSERT_EQ(s.chip.regs[0xBD] & 0x1F, 0x1F);
        // The second level byte, 0x45, is 0x40 of key scaling and a level of 5. The scaling stays
        // and the level is replaced, so 0x09 from the table gives 0x49.
        EXPECT_EQ(s.chip.regs[0x53], 0x40 | c.level) << "bass drum carrier";
        EXPECT_EQ(s.chip.regs[0x50], 0x9A) << "bass drum modulator keeps the instrument's level";
        // These four drums have one operator each and take the patch's first level byte, 0x9A,
        // even where that operator is the second of its chip channel. Its scaling part is 0x80, so
        // a level of 0x09 gives 0x89.
        for (const int op : {0x54, 0x52, 0x55, 0x51}) // snare, tom-tom, cymbal, hi-hat
            EXPECT_EQ(s.chip.regs[op], 0x80 | c.level) << "operator " << std::hex << op;
    }
}

TEST(Sequencer, RhythmModeDrumsUseRegisterBD)
{
    // Rhythm on; bass drum (channel 11), hi-hat (15) twice in a row, then both off.
    Song s({0x00, 0xB0, 0x67, 1, 0x00, 0x9B, 48, 100, 0x00, 0x9F, 60, 100, 0x01, 0x9F, 60, 100, 0x01, 0x9B, 48, 0, 0x00,
            0x8F, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    s.ticks(1);
    // Tremolo and vibrato depth, rhythm mode, bass drum and hi-hat: 0xF1 together. The bass drum
    // takes its pitch from chip channel 6 and the hi-hat from channel 7.
    EXPECT_EQ(s.chip.regs[0xBD], 0xC0 | 0x20 | 0x10 | 0x01);
    EXPECT_NEAR(s.chip.hz(6), note_hz(48), 0.3);
    EXPECT_NEAR(s.chip.hz(7), note_hz(60), 0.5);
    EXPECT_FALSE(s.chip.keyed(6)); // drums are keyed through 0xBD only
    // Only the writes after this point belong to the second stroke; the final register value alone
    // would be 0xF1 with or without a fresh stroke.
    const std::size_t before = s.chip.writes.size();
    s.ticks(1);
    // Struck again: the hi-hat bit falls and rises so that the chip starts it anew.
    std::vector<int> bd;
    for (std::size_t i = before; i < s.chip.writes.size(); ++i)
        if (s.chip.writes[i].first == 0xBD)
            bd.push_back(s.chip.writes[i].second);
    EXPECT_EQ(bd, (std::vector<int>{0xF0, 0xF1}));
    s.ticks(1);
    // Ending both drums clears their bits and leaves depth and rhythm mode: 0xF1 without 0x11 is
    // 0xE0.
    EXPECT_EQ(s.chip.regs[0xBD], 0xE0);
}

TEST(Sequencer, EveryWriteOfRegisterBDKeepsTheDeepTremoloAndVibrato)
{
    // Rhythm on, drums struck and ended, rhythm off and on again, then everything stopped.
    Song s({0x00, 0xB0, 0x67, 1, 0x00, 0x9B, 48, 100, 0x00, 0x9C, 50, 90, 0x02, 0x9B, 48, 100, 0x01, 0x8C, 50, 0,
            0x00, 0xB0, 0x67, 0, 0x01, 0xB0, 0x67, 1, 0x00, 0x9F, 60, 100, 0x04, 0xFF, 0x2F, 0x00});
    s.ticks(4);
    // Stopping and resetting also write 0xBD. The register holds the depth bits beside the drum
    // bits, so any write that leaves them out would switch the depth off.
    seq_all_off(s.seq);
    seq_reset_chip(s.seq);
    std::vector<int> bd;
    for (const auto& [reg, value] : s.chip.writes)
        if (reg == 0xBD)
            bd.push_back(value);
    // Guards the loop below, which would pass on an empty list.
    ASSERT_GE(bd.size(), 8u);
    EXPECT_EQ(bd.front(), 0xC0) << "from the reset on";
    for (const int value : bd)
        EXPECT_EQ(value & 0xC0, 0xC0) << std::hex << value;
    EXPECT_EQ(bd.back(), 0xC0);
}

// Semitones above `note` that the voice holding it sounds at.
double offset_of(const Chip& chip, int voice, int note) { return 12.0 * std::log2(chip.hz(voice) / note_hz(note)); }

TEST(Sequencer, HeldNotesFollowTransposeAndPitchBendInTheSameTick)
{
    // Channel 1 holds note 60 and channel 2 note 67 from tick 0; then one change of channel 1's
    // pitch per tick. Transposition and bend add.
    struct Step {
        const char* what;
        Bytes event; // at the next tick
        double semitones; // where note 60 sounds after it
    };
    // Each step's pitch is the sum of both settings then in force. A bend is sent low seven bits
    // first, centre 8192, with two semitones to either side: 0x00, 0x60 is 12288, one semitone up.
    // A new transposition replaces the old one whichever controller sends it, so 32 down after 64
    // up leaves -0.25, and with the bend 0.75.
    const std::vector<Step> steps = {
        {"transpose up 64/128", {0xB1, 0x68, 64}, 0.5},
        {"bend up a semitone", {0xE1, 0x00, 0x60}, 1.5},
        {"transpose down 32/128", {0xB1, 0x69, 32}, 0.75},
        {"bend to the bottom", {0xE1, 0x00, 0x00}, -2.25},
        {"bend to the centre", {0xE1, 0x00, 0x40}, -0.25},
        {"bend to the top", {0xE1, 0x7F, 0x7F}, 1.75},
        {"transpose cleared", {0xB1, 0x68, 0}, 2.0},
    };
    Bytes music = {0x00, 0x91, 60, 100, 0x00, 0x92, 67, 100};
    for (const Step& step : steps) {
        // A delta of 1 puts each step on a tick of its own, so one ticks(1) in the loop below
        // plays exactly one change.
        music.push_back(0x01);
        music.insert(music.end(), step.event.begin(), step.event.end());
    }
    music.insert(music.end(), {0x01, 0x91, 62, 100, 0x01, 0xFF, 0x2F, 0x00});
    Song s(music);
    s.ticks(1);
    ASSERT_EQ(s.chip.keyed_count(), 2);
    // The two notes are expected on voices 0 and 1, but which got which is found by ear: the voice
    // within 1 Hz of note 60 is the one that will move.
    const int held = std::abs(s.chip.hz(0) - note_hz(60)) < 1 ? 0 : 1;
    const int other = 1 - held;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::size_t before = s.chip.writes.size();
        s.ticks(1);
        EXPECT_TRUE(s.chip.keyed(held));
        EXPECT_NEAR(offset_of(s.chip, held, 60), step.semitones, 0.04);
        EXPECT_NEAR(offset_of(s.chip, other, 67), 0.0, 0.04) << "another channel's note stays";
        // Looking at the writes and not just the final state catches a key bit dropped and set
        // again within the tick, which would restart the note.
        for (std::size_t i = before; i < s.chip.writes.size(); ++i) {
            if (s.chip.writes[i].first == 0xB0 + held) {
                EXPECT_TRUE(s.chip.writes[i].second & 0x20) << "rewritten with the key bit on";
            }
        }
    }
    // A later note on the channel takes the same transposition and bend.
    s.ticks(1);
    ASSERT_EQ(s.chip.keyed_count(), 3);
    for (int c = 0; c < 9; ++c) {
        if (s.chip.keyed(c) && c != held && c != other) {
            // By now the transposition is cleared and the bend is at the top, so note 62 starts
            // two semitones high.
            EXPECT_NEAR(offset_of(s.chip, c, 62), 2.0, 0.04);
        }
    }
}

TEST(Sequencer, HeldDrumFollowsPitchBend)
{
    // Rhythm on, a held tom-tom (channel 13, chip channel 8), then a bend up two semitones.
    Song s({0x00, 0xB0, 0x67, 1, 0x00, 0x9D, 55, 100, 0x01, 0xED, 0x7F, 0x7F, 0x01, 0xFF, 0x2F, 0x00});
    s.ticks(1);
    EXPECT_NEAR(offset_of(s.chip, 8, 55), 0.0, 0.04);
    s.ticks(1);
    // The largest bend, 16383, is 8191/8192 of two semitones, which the tolerance takes as 2.
    EXPECT_NEAR(offset_of(s.chip, 8, 55), 2.0, 0.04);
    EXPECT_FALSE(s.chip.keyed(8)) << "drums stay keyed through 0xBD only";
    // Bit 2 is the tom-tom: retuning the channel must not end the stroke.
    EXPECT_EQ(s.chip.regs[0xBD] & 0x04, 0x04);
}

TEST(Sequencer, RhythmModeLeavesSixMelodicVoices)
{
    Bytes music = {0x00, 0xB0, 0x67, 1};
    // Notes 60 to 67 compete for six voices, since chip channels 6 to 8 belong to the drums. The
    // seventh and eighth notes have to take over voices that are still held.
    for (int n = 0; n < 8; ++n)
        music.insert(music.end(), {0x00, 0x90, static_cast<std::uint8_t>(60 + n), 100});
    music.insert(music.end(), {0x00, 0xFF, 0x2F, 0x00});
    Song s(music);
    s.ticks(1);
    EXPECT_EQ(s.chip.keyed_count(), 6);
    for (int c = 6; c < 9; ++c)
        EXPECT_FALSE(s.chip.keyed(c));
    // The two newest notes took the voices of the two oldest.
    std::vector<double> sounding;
    for (int c = 0; c < 6; ++c)
        sounding.push_back(s.chip.hz(c));
    // Around note 60 a semitone is more than 15 Hz wide, so a window of 1 Hz cannot count a
    // neighbouring note by mistake.
    EXPECT_EQ(std::count_if(sounding.begin(), sounding.end(), [](double hz) { return std::abs(hz - note_hz(60)) < 1; }), 0);
    EXPECT_EQ(std::count_if(sounding.begin(), sounding.end(), [](double hz) { return std::abs(hz - note_hz(67)) < 1; }), 1);
}

TEST(Sequencer, MarkerControllerIsKeptForTheStatusByte)
{
    // The end of track in the same tick must leave the marker as it is.
    Song s({0x00, 0xB0, 0x66, 42, 0x00, 0xFF, 0x2F, 0x00});
    s.ticks(1);
    EXPECT_EQ(s.seq.marker, 42);
}

TEST(Sequencer, EndsAtTheEndOfTheDataWhateverItLooksLike)
{
    struct Case {
        const char* what;
        Bytes music;
        int ticks; // how long it plays
    };
    // A track that breaks off ends at the tick its last delta time leads to: the cut event below
    // stands at tick 7 and plays for 7. A continuation byte with nothing after it, 0x81, adds no
    // time. A count of 0 means that the very first call reported the end.
    const std::vector<Case> cases = {
        {"end of track without its length byte", {0x00, 0x90, 60, 100, 0x20, 0xFF, 0x2F}, 32},
        {"events after the end of track", {0x00, 0x90, 60, 100, 0x10, 0xFF, 0x2F, 0x00, 0x00, 0x90, 64, 100, 0x20, 0x80, 64, 0}, 16},
        {"no end of track", {0x00, 0x90, 60, 100, 0x05, 0x80, 60, 0}, 5},
        {"cut inside an event", {0x00, 0x90, 60, 100, 0x07, 0x90, 60}, 7},
        {"cut inside a delta time", {0x00, 0x90, 60, 100, 0x81}, 0},
        {"a system exclusive longer than the data", {0x00, 0xF0, 0x7F, 1, 2}, 0},
        {"data bytes with no status yet", {0x00, 60, 0x00, 0x90, 60, 100, 0x03, 0xFF, 0x2F, 0x00}, 3},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song s(c.music);
        int played = 0;
        // The tick that reaches the end returns false and is not counted, so an end at tick 32
        // gives 32. The limit of 1000 turns a sequencer that does not stop into a failed
        // comparison instead of a hang.
        while (played < 1000 && s.ticks(1))
            ++played;
        EXPECT_EQ(played, c.ticks);
    }
}

TEST(Sequencer, MetaEventsOfEveryKindAreSkippedByTheirLength)
{
    // Data that would sound as two more notes were it read as events.
    const Bytes trap = {0x90, 72, 100, 0x00, 0x90, 76, 100};
    Bytes long_trap;
    // A length of 280 is written as 0x82 0x18, two times 128 plus 24. A reader that took only the
    // first byte would stop inside the data and run into the trap notes.
    for (int i = 0; i < 40; ++i)
        long_trap.insert(long_trap.end(), trap.begin(), trap.end()); // 280 bytes: a two-byte length
    struct Case {
        const char* what;
        Bytes meta;
    };
    const Case cases[] = {
        {"text", meta(0, 0x01, trap)},
        {"track name", meta(0, 0x03, {'T', 'e', 'm', 'p', 'i'})},
        {"time signature", meta(0, 0x58, {4, 2, 24, 8})},
        {"key signature", meta(0, 0x59, {0xFD, 0})},
        {"sequence number", meta(0, 0x00, {0, 1})},
        {"channel prefix", meta(0, 0x20, {0})},
        {"empty lyric", meta(0, 0x05, {})},
        {"sequencer's own, longer than 127 bytes", meta(0, 0x7F, long_trap)},
        {"an unknown kind", meta(0, 0x6E, trap)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two notes with the meta event between them, held 16 ticks; a variant's walk.
        const Bytes music = joined({{0x00, 0x90, 60, 100}, c.meta, {0x00, 0x90, 64, 100, 0x10, 0x80, 60, 0, 0x00, 0x80, 64, 0},
                                    meta(0, 0x2F, {})});
        Song s(music, {}, 96, 384);
        s.ticks(1);
        ASSERT_EQ(s.chip.keyed_count(), 2);
        std::vector<double> semitones;
        // Sounding pitches are turned back into note numbers and sorted, because the voice each
        // note landed on does not matter here.
        for (int v = 0; v < 9; ++v)
            if (s.chip.keyed(v))
                semitones.push_back(std::round(69 + 12 * std::log2(s.chip.hz(v) / 440.0)));
        std::sort(semitones.begin(), semitones.end());
        EXPECT_EQ(semitones, (std::vector<double>{60, 64}));
        // Tick 0 is already played, so 15 more lead up to the end and the next one, tick 16,
        // reaches it. A meta event misread as a delay would shift this.
        EXPECT_TRUE(s.ticks(15));
        EXPECT_FALSE(s.ticks(1));
        EXPECT_EQ(s.chip.keyed_count(), 0);
        // No tempo event occurs, so the rate of 96 ticks a second holds although a tempo base of
        // 384 is given.
        EXPECT_DOUBLE_EQ(seq_duration(music, 96, 384), 16 / 96.0);
    }
}

// The music's length as rendered at 22050 frames a second (a minute at most).
double rendered_seconds(const Bytes& music, double ticks_per_second, std::uint16_t tempo_ticks_per_quarter)
{
    FmRender fm;
    fm_open(fm, 22050);
    fm_play(fm, music, ticks_per_second, tempo_ticks_per_quarter);
    // Two samples to a frame, so 8192 frames need twice as many.
    std::vector<std::int16_t> out(2 * 8192);
    long frames = 0;
    // The renderer returns the number of frames it made. Fewer than asked for marks the last
    // buffer; music that exactly fills its buffers ends with a count of 0 on the next call.
    for (int n; (n = fm_render(fm, out.data(), 8192)) > 0 && frames < 22050L * 60;) {
        frames += n;
        if (n < 8192)
            break;
    }
    return frames / 22050.0;
}

// The variant song in files of several versions: those of 1.0 and 1.1 keep the header's rate.
TEST(Sequencer, TicksLastWhatTheTempoEventsSayWhereTheFileFollowsThem)
{
    const TempoSong song;
    for (const std::uint16_t version : {0xFFFF, 0x0102, 0x0101, 0x0100}) {
        SCOPED_TRACE(std::to_string(version));
        const Bytes file = song.file(version);
        CmfHeader h;
        ASSERT_EQ(cmf_check(file.data(), file.size(), h), "");
        const bool follows = version != 0x0101 && version != 0x0100;
        // When each note starts, and when the song ends: the tempo map worked out by hand.
        std::vector<double> want;
        double at = 0;
        for (const TempoSong::Part& p : song.parts) {
            want.push_back(at);
            // A tempo is microseconds a quarter note. At 500000 and 384 ticks a quarter, 192 ticks
            // last 0.25 s; by a header rate of 96 the same ticks last 2 s.
            at += follows ? p.ticks * (p.tempo / 1e6) / TempoSong::ticks_per_quarter : p.ticks / 96.0;
        }
        // Checks this walk against the song's own totals first, so that a failure further down
        // points at the sequencer.
        ASSERT_NEAR(at, follows ? song.seconds_by_tempo() : song.seconds_by_header(), 1e-9);

        const Bytes music(file.begin() + h.music_offset, file.end());
        Song s(music, {}, h.ticks_per_second, cmf_tempo_base(h));
        // Counts writes that set a channel's key bit. Comparing the count before and after a tick
        // tells whether a note started in it.
        auto key_ons = [&] {
            return std::count_if(s.chip.writes.begin(), s.chip.writes.end(),
                                 [](const auto& w) { return w.first >= 0xB0 && w.first <= 0xB8 && (w.second & 0x20); });
        };
        std::vector<double> starts;
        for (;;) {
            seq_skip_wait(s.seq); // every tick played from here has events
            // Taken after the wait is skipped and before the tick is played, so it is the time at
            // which that tick's events happen.
            const double now = s.seq.seconds;
            const auto before = key_ons();
            if (!seq_tick(s.seq))
                break;
            if (key_ons() > before)
                starts.push_back(now);
        }
        ASSERT_EQ(starts.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(starts[i], want[i], 1e-9) << "note " << i;
        EXPECT_NEAR(s.seq.seconds, at, 1e-9);
        // 1875 for each version: the tempo changes how long a tick lasts, not how many there are.
        EXPECT_EQ(s.seq.tick, 915u + 768 + 192);
        EXPECT_NEAR(seq_duration(music, h.ticks_per_second, cmf_tempo_base(h)), at, 1e-9);

        EXPECT_NEAR(rendered_seconds(music, h.ticks_per_second, cmf_tempo_base(h)), at, 2 / 22050.0)
            << "rendered, within a frame";
    }
}

TEST(Sequencer, TempoOfZeroOrTooShortIsPassedOverAndALongerOneReadsThreeBytes)
{
    // 96 ticks at 384 a quarter: 1/8 s at the tempo of 500000 set first, whatever comes after it.
    struct Case {
        const char* what;
        Bytes event;
    };
    // 500000 is 0x07A120, so the four-byte event repeats the tempo already in force if its last
    // byte is ignored. The other two must leave that tempo standing.
    const Case cases[] = {
        {"a tempo of 0", set_tempo(0, 0)},
        {"two bytes", meta(0, 0x51, {0x0F, 0x42})},
        {"four bytes: the first three count", meta(0, 0x51, {0x07, 0xA1, 0x20, 0x99})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes music = joined({set_tempo(0, 500000), c.event, {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0}, meta(0, 0x2F, {})});
        // 0x60 is 96 ticks, a quarter of a quarter note, so the expected length is 0.125 s in all
        // three cases.
        EXPECT_NEAR(seq_duration(music, 96, 384), 96 * 0.5 / 384, 1e-12);
        Song s(music, {}, 96, 384);
        // An event skipped by the wrong length would swallow or garble the note that follows in
        // the same tick.
        s.ticks(1);
        EXPECT_EQ(s.chip.keyed_count(), 1) << "the note after it plays";
    }
}

TEST(Sequencer, RenderKeepsTimeWhenTicksComeFasterThanFrames)
{
    // 10 ms a quarter note of 384 ticks: 38400 ticks a second, a second of them.
    const Bytes music = joined({set_tempo(0, 10000), {0x00, 0x90, 60, 100}, vlq(38400), {0x80, 60, 0}, meta(0, 0x2F, {})});
    EXPECT_NEAR(seq_duration(music, 96, 384), 1.0, 1e-9);
    EXPECT_NEAR(rendered_seconds(music, 96, 384), 1.0, 2 / 22050.0);
}

// The number of ticks from the start to the end of the track, walked independently.
long song_ticks(const Bytes& file, std::size_t music)
{
    long ticks = 0;
    std::size_t p = music;
    int status = 0;
    auto length = [&] {
        long v = 0;
        while (p < file.size()) {
            const int b = file[p++];
            // Seven bits a byte, highest first, ending at a byte without the top bit: 0x81 0x48 is
            // 128 + 72 = 200.
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        return v;
    };
    while (p < file.size()) {
        ticks += length();
        if (p >= file.size())
            break;
        // A byte without the top bit is already data, so the previous status stays in force and p
        // does not move.
        if (file[p] & 0x80)
            status = file[p++];
        const int kind = status & 0xF0;
        if (status == 0xFF) {
            if (file[p] == 0x2F)
                break;
            ++p;
            // length moves p past the length bytes itself. The right side is evaluated before p is
            // read for the addition, so the skip starts at the data.
            p += static_cast<std::size_t>(length());
        } else if (status == 0xF0 || status == 0xF7) {
            p += static_cast<std::size_t>(length());
        } else {
            // Program change and channel pressure carry one data byte, the other channel events
            // two.
            p += (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        }
    }
    return ticks;
}

// The parameter is a file name in the cmf folder of the test data.
class SharedSong : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedSong, LastsAsLongAsItsDeltaTimesSay)
{
    const Bytes file = read_bytes(data_file(std::string("cmf/") + GetParam()));
    CmfHeader h;
    ASSERT_EQ(cmf_check(file.data(), file.size(), h), "");
    const long ticks = song_ticks(file, h.music_offset);
    FmRender fm;
    const std::uint32_t rate = 22050;
    fm_open(fm, rate);
    for (std::size_t i = 0; i < h.instrument_count; ++i) {
        Instrument patch;
        // Instruments are records of 16 bytes. They are appended in file order before playing
        // starts, so that a program change finds the patch at its number.
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(h.instrument_offset + 16 * i), 16, patch.begin());
        fm.seq.instruments.push_back(patch);
    }
    fm_play(fm, Bytes(file.begin() + h.music_offset, file.end()), h.ticks_per_second, cmf_tempo_base(h));
    std::vector<std::int16_t> out(2 * 8192);
    long frames = 0;
    double energy = 0;
    for (int n; (n = fm_render(fm, out.data(), 8192)) > 0;) {
        frames += n;
        // Takes the left sample of every 32nd frame, which is why the average below divides the
        // frame count by 32.
        for (int i = 0; i < 2 * n; i += 64)
            energy += std::abs(out[static_cast<std::size_t>(i)]);
        if (n < 8192)
            break;
    }
    // The header's rate is used for the whole song: 960 ticks at 96 a second would be 10 s, or
    // 220500 frames. The tolerance is in frames.
    EXPECT_NEAR(static_cast<double>(frames), static_cast<double>(ticks) * rate / h.ticks_per_second, 2.0);
    EXPECT_GT(energy / (static_cast<double>(frames) / 32), 100.0); // it is music, not silence
}

TEST(SharedSongTwo, DoubledVoicesAreDetunedWhileTheyHoldTheirNote)
{
    // At tick 1576 MIDI channels 3 and 5 both strike note 69; at tick 1588 they are transposed up
    // by 46/128 and 21/128 of a semitone while they hold it.
    const Bytes file = read_bytes(data_file("cmf/2.cmf"));
    CmfHeader h;
    ASSERT_EQ(cmf_check(file.data(), file.size(), h), "");
    std::vector<Instrument> instruments(h.instrument_count);
    for (std::size_t i = 0; i < instruments.size(); ++i)
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(h.instrument_offset + 16 * i), 16, instruments[i].begin());
    Song s(Bytes(file.begin() + h.music_offset, file.end()), instruments);
    // Plays ticks 0 to 1587, so both notes are held and the transposition of tick 1588 is still to
    // come.
    s.ticks(1588);
    struct Held {
        int channel;
        double semitones; // after tick 1588
        int voice = -1;
    };
    Held held[] = {{3, 46 / 128.0}, {5, 21 / 128.0}};
    for (Held& h : held) {
        for (int v = 0; v < 6; ++v) {
            // The voice is looked up by channel and note, since the same note is struck on two
            // channels and the pitch alone could not tell them apart.
            const OplVoice& voice = s.seq.voices[static_cast<std::size_t>(v)];
            if (voice.on && voice.channel == h.channel && voice.note == 69)
                h.voice = v;
        }
        ASSERT_GE(h.voice, 0) << "channel " << h.channel;
        // Shows that each voice is not already at its target; without this the check after the
        // next tick could pass with the controllers ignored.
        EXPECT_GT(std::abs(offset_of(s.chip, h.voice, 69) - h.semitones), 0.1) << "tuned elsewhere before";
    }
    s.ticks(1);
    for (const Held& h : held) {
        SCOPED_TRACE("channel " + std::to_string(h.channel));
        // The pitch has to change on the held note, with the same voice still keyed.
        EXPECT_TRUE(s.chip.keyed(h.voice));
        EXPECT_NEAR(offset_of(s.chip, h.voice, 69), h.semitones, 0.04);
    }
}

INSTANTIATE_TEST_SUITE_P(Render, SharedSong, ::testing::Values("2.cmf", "sndtrack.cmf", "michaeld.cmf"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // name is cut at the dot: sndtrack.cmf becomes sndtrack.
                             std::string n = info.param;
                             return n.substr(0, n.find('.'));
                         });

} // namespace
