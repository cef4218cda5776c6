// Our FM chip writes against another player's for the same songs, compared as chip state after
// every step of the music (a step: the events of one tick). A secondary check: that player is not
// the driver we stand in for. It tunes about 10 cents flatter, numbers its voices its own way,
// sets drum levels and register 0xBD's depth bits its own way, and departs from the music where
// we do not:
// - of the repeats of a note or drum stroke ended by 0x8n events it keys only every second one
//   (sndtrack.cmf ends its notes so: fewer of its notes sound, and fewer steps agree);
// - it ignores the 0x66 marker controllers (they write no register, so nothing shows here);
// - it keeps a drum that shares its chip channel with another (the snare, with the hi-hat)
//   keyed past its note-off, up to its next stroke (fewer steps with the same drum bits).
// So the comparison is of what sounds: which melodic notes are keyed, at what pitch, with which
// instrument registers and levels (velocity changes neither, in both players), and which drums.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "pc/card/cmf_sequencer.h"
#include "sound/cmf_file.h"
#include "sound/sound_test_support.h"

using namespace sound_test;
using namespace pc::card;
using namespace sound;

namespace {

using Regs = std::array<std::uint8_t, 256>;

// The register image after each step ("r" line) of an .oplog text; melodic key-ons and drum
// strokes (rising bits of 0xBD) over the whole song.
struct Log {
    std::vector<Regs> steps;
    long key_ons = 0;
    long strokes = 0;
};

Log replay(const std::string& text)
{
    Log log;
    Regs regs{};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line == "init")
            continue;
        if (line[0] == 'r') {
            log.steps.push_back(regs);
            continue;
        }
        unsigned reg = 0, value = 0;
        if (std::sscanf(line.c_str(), "%x <- %x", &reg, &value) == 2 && reg < 256) {
            if (reg >= 0xB0 && reg <= 0xB8 && (value & 0x20) && !(regs[reg] & 0x20))
                ++log.key_ons;
            if (reg == 0xBD && (value & 0x20))
                log.strokes += __builtin_popcount(value & ~regs[reg] & 0x1F);
            regs[reg] = static_cast<std::uint8_t>(value);
        }
    }
    log.steps.push_back(regs);
    return log;
}

struct Note {
    double cents; // from A440
    std::array<std::uint8_t, 11> patch; // operator registers, feedback/connection, levels
    bool operator<(const Note& o) const { return cents < o.cents; }
};

std::vector<Note> sounding(const Regs& r)
{
    static constexpr int offsets[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    std::vector<Note> notes;
    const int melodic = (r[0xBD] & 0x20) ? 6 : 9;
    for (int c = 0; c < melodic; ++c) {
        if (!(r[0xB0 + c] & 0x20))
            continue;
        const int fnum = r[0xA0 + c] | ((r[0xB0 + c] & 3) << 8);
        const int block = (r[0xB0 + c] >> 2) & 7;
        const double hz = fnum * 49716.0 / std::pow(2.0, 20 - block);
        const int o = offsets[c];
        notes.push_back(Note{hz > 0 ? 1200.0 * std::log2(hz / 440.0) : -1e9,
                             {r[0x20 + o], r[0x23 + o], r[0x60 + o], r[0x63 + o], r[0x80 + o], r[0x83 + o], r[0xE0 + o],
                              r[0xE3 + o], static_cast<std::uint8_t>(r[0xC0 + c] & 0x0F), r[0x40 + o], r[0x43 + o]}});
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

// Our register writes in the same format: "r" after each tick that played events.
std::string our_log(const Bytes& file, const CmfHeader& h)
{
    std::string text;
    Sequencer seq;
    seq.out = OplOut{&text, [](void* context, std::uint8_t reg, std::uint8_t value) {
                         char line[16];
                         std::snprintf(line, sizeof line, "%x <- %x\n", reg, value);
                         *static_cast<std::string*>(context) += line;
                     }};
    for (std::size_t i = 0; i < h.instrument_count; ++i) {
        Instrument patch;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(h.instrument_offset + 16 * i), 16, patch.begin());
        seq.instruments.push_back(patch);
    }
    seq_start(seq, Bytes(file.begin() + h.music_offset, file.end()), h.ticks_per_second, cmf_tempo_base(h));
    for (;;) {
        const bool events = seq_ticks_to_next(seq) == 0;
        if (!seq_tick(seq))
            break;
        if (events)
            text += "r\n";
    }
    return text;
}

// Note-ons in the music block, walked independently: melodic ones and those of the drum channels.
void count_note_ons(const Bytes& file, std::size_t p, long& melodic, long& drums)
{
    melodic = drums = 0;
    int status = 0;
    auto length = [&] {
        long v = 0;
        while (p < file.size()) {
            const int b = file[p++];
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        return v;
    };
    while (p + 1 < file.size()) {
        length();
        if (file[p] & 0x80)
            status = file[p++];
        if (status == 0xFF && file[p] == 0x2F)
            break;
        if ((status & 0xF0) == 0x90 && p + 1 < file.size() && file[p + 1] != 0)
            ((status & 0x0F) >= 11 ? drums : melodic) += 1;
        if (status == 0xFF) {
            ++p;
            p += static_cast<std::size_t>(length());
        } else {
            p += ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
        }
    }
}

struct Agreement {
    const char* song;
    double same_notes;   // share of steps with as many melodic notes keyed in both
    double same_patches; // share of paired notes with the same instrument registers and levels
    double near_pitch;   // share of paired notes within 25 cents
    double mean_cents;   // our pitch minus theirs, on average
    double same_drums;   // share of steps with the same drum bits in 0xBD
    double their_notes;  // share of the file's note-ons that the other player keys
    friend void PrintTo(const Agreement& a, std::ostream* os) { *os << a.song; }
};

class ReferenceLog : public ::testing::TestWithParam<Agreement> {};

TEST_P(ReferenceLog, ChipStateAgreesStepByStep)
{
    const Agreement& want = GetParam();
    const Bytes file = read_bytes(data_file(std::string("cmf/") + want.song));
    CmfHeader h;
    ASSERT_EQ(cmf_check(file.data(), file.size(), h), "");
    const Log ours = replay(our_log(file, h));
    const Bytes reference = read_bytes(data_file(std::string("ref/") + want.song + ".oplog"));
    const Log theirs = replay(std::string(reference.begin(), reference.end()));
    ASSERT_EQ(ours.steps.size(), theirs.steps.size()) << "both logs have one step per tick with events";

    // Every note and every drum stroke of the file is played.
    long melodic = 0, drums = 0;
    count_note_ons(file, h.music_offset, melodic, drums);
    EXPECT_EQ(ours.key_ons, melodic);
    EXPECT_EQ(ours.strokes, drums);

    std::size_t same_notes = 0, pairs = 0, same_patches = 0, near_pitch = 0, same_drums = 0;
    double cents = 0;
    for (std::size_t k = 0; k < ours.steps.size(); ++k) {
        const auto a = sounding(ours.steps[k]);
        const auto b = sounding(theirs.steps[k]);
        same_drums += (ours.steps[k][0xBD] & 0x3F) == (theirs.steps[k][0xBD] & 0x3F);
        if (a.size() != b.size())
            continue;
        ++same_notes;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ++pairs;
            same_patches += a[i].patch == b[i].patch;
            near_pitch += std::abs(a[i].cents - b[i].cents) <= 25;
            cents += a[i].cents - b[i].cents;
        }
    }
    const double steps = static_cast<double>(ours.steps.size());
    const Agreement got{want.song,
                        same_notes / steps,
                        static_cast<double>(same_patches) / static_cast<double>(pairs),
                        static_cast<double>(near_pitch) / static_cast<double>(pairs),
                        cents / static_cast<double>(pairs),
                        same_drums / steps,
                        static_cast<double>(theirs.key_ons + theirs.strokes) / static_cast<double>(melodic + drums)};
    std::printf("%s: %zu steps; same number of notes keyed %.1f%%, same instruments %.1f%%, pitch within 25 cents "
                "%.1f%% (ours %.1f cents higher on average), same drums keyed %.1f%%; notes and strokes played: "
                "ours %ld of %ld, theirs %ld\n",
                want.song, ours.steps.size(), 100 * got.same_notes, 100 * got.same_patches, 100 * got.near_pitch,
                got.mean_cents, 100 * got.same_drums, ours.key_ons + ours.strokes, melodic + drums,
                theirs.key_ons + theirs.strokes);
    EXPECT_GE(got.same_notes, want.same_notes);
    EXPECT_GE(got.same_patches, want.same_patches);
    EXPECT_GE(got.near_pitch, want.near_pitch);
    EXPECT_NEAR(got.mean_cents, want.mean_cents, 1.5);
    EXPECT_GE(got.same_drums, want.same_drums);
    EXPECT_GE(got.their_notes, want.their_notes);
}

// The floors below are the agreement reached, rounded down; the text of the report explains the gaps.
INSTANTIATE_TEST_SUITE_P(SharedSongs, ReferenceLog,
                         ::testing::Values(Agreement{"2.cmf", 0.99, 0.98, 0.97, 7.1, 0.79, 0.99},
                                           Agreement{"sndtrack.cmf", 0.88, 0.98, 0.99, 7.3, 0.21, 0.67},
                                           Agreement{"michaeld.cmf", 0.99, 0.99, 0.99, 10.0, 0.36, 0.99}),
                         [](const auto& info) {
                             std::string n = info.param.song;
                             return n.substr(0, n.find('.'));
                         });

} // namespace
