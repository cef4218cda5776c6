// Any bytes as a standard MIDI file, and as a bank of instruments. A MIDI file that reads must
// write out and read back to the same events, and its clock must give every tick a time that
// does not run backwards; one that does not read must say why. Nothing may read out of bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "sound/fm_bank.h"
#include "sound/midi_file.h"

namespace {

bool same(const sound::MidiSong& a, const sound::MidiEvent& x, const sound::MidiSong& b, const sound::MidiEvent& y)
{
    return x.tick == y.tick && x.status == y.status && x.data1 == y.data1 && x.data2 == y.data2 && x.size == y.size &&
           sound::midi_text(a, x) == sound::midi_text(b, y);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace sound;
    FmBank bank;
    if (fm_bank_read(data, size, bank).empty() && bank.instruments.empty())
        std::abort();

    MidiSong song;
    const std::string problem = midi_read(data, size, song);
    if (!problem.empty()) {
        if (problem.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    const MidiClock clock = midi_clock(song);
    double before = 0;
    for (const MidiTrack& track : song.tracks) {
        before = 0;
        for (const MidiEvent& e : track.events) {
            const double seconds = midi_seconds(clock, e.tick);
            if (!std::isfinite(seconds) || seconds < before)
                std::abort();
            before = seconds;
        }
    }
    const std::vector<std::uint8_t> written = midi_write(song);
    MidiSong again;
    if (!midi_read(written.data(), written.size(), again).empty() || again.tracks.size() != song.tracks.size())
        std::abort();
    for (std::size_t t = 0; t < song.tracks.size(); ++t) {
        const MidiTrack& a = song.tracks[t];
        const MidiTrack& b = again.tracks[t];
        if (a.events.size() != b.events.size() || a.end != b.end)
            std::abort();
        for (std::size_t i = 0; i < a.events.size(); ++i)
            if (!same(song, a.events[i], again, b.events[i]))
                std::abort();
    }
    return 0;
}
