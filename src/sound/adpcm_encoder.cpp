#include "sound/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace sound {
namespace {

// The decoder as a state machine, read off adpcm_decode once per pack. A state is the step's
// index (in the order the steps are reached from the start) times 256 plus the sample.
struct Trellis {
    int codes = 0;
    std::vector<std::uint8_t> steps;
    std::vector<std::uint16_t> next; // [state * codes + code]: the state after the code
    // [(kind * steps + step index) * 511 + wanted change + 255]: the codes nearest the wanted
    // change, the two on either side of it first. Kind 1 is the short third code of a 2.6-bit
    // byte, whose magnitude is 0 or 1.
    std::vector<std::array<std::uint8_t, 3>> around;
    // How many of those each path grows by, for each kind: farther codes hardly ever lead to a
    // better path, and leaving them out lets more paths live in the time.
    std::array<int, 2> per_path{2, 2};
};

// Whether some byte holds `code` at position `index`: read off adpcm_code.
bool code_fits(AdpcmPack pack, int index, int code)
{
    for (int byte = 0; byte < 256; ++byte) {
        if (adpcm_code(pack, static_cast<std::uint8_t>(byte), index) == code)
            return true;
    }
    return false;
}

Trellis build_trellis(AdpcmPack pack)
{
    Trellis t;
    t.codes = pack == AdpcmPack::four_bit ? 16 : pack == AdpcmPack::two_six_bit ? 8 : 4;
    // The 2.6-bit pack gains from a third code where it has all eight.
    if (pack == AdpcmPack::two_six_bit)
        t.per_path[0] = 3;
    t.steps.push_back(0);
    for (std::size_t s = 0; s < t.steps.size(); ++s) {
        for (int sample = 0; sample < 256; ++sample) {
            for (int code = 0; code < t.codes; ++code) {
                AdpcmState state{static_cast<std::uint8_t>(sample), t.steps[s]};
                adpcm_decode(state, pack, static_cast<std::uint8_t>(code));
                auto found = std::find(t.steps.begin(), t.steps.end(), state.step);
                if (found == t.steps.end())
                    found = t.steps.insert(found, state.step);
                t.next.push_back(static_cast<std::uint16_t>((found - t.steps.begin()) << 8 | state.sample));
            }
        }
    }
    for (int kind = 0; kind < 2; ++kind) {
        for (const std::uint8_t step : t.steps) {
            // The change each code makes, seen from the middle where nothing is clamped.
            std::vector<std::pair<int, std::uint8_t>> changes;
            for (int code = 0; code < t.codes; ++code) {
                if (kind == 1 && !code_fits(pack, 2, code))
                    continue;
                AdpcmState state{128, step};
                changes.emplace_back(adpcm_decode(state, pack, static_cast<std::uint8_t>(code)) - 128, code);
            }
            std::stable_sort(changes.begin(), changes.end());
            for (int wanted = -255; wanted <= 255; ++wanted) {
                // The codes on either side of the wanted change first, then the nearer ones.
                const auto above = std::upper_bound(changes.begin(), changes.end(), std::pair{wanted, std::uint8_t{255}});
                std::vector<std::pair<int, std::uint8_t>> ranked;
                for (auto c = changes.begin(); c != changes.end(); ++c)
                    ranked.emplace_back(c == above || c + 1 == above ? -1 : std::abs(c->first - wanted), c->second);
                std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                std::array<std::uint8_t, 3> nearest{};
                for (std::size_t i = 0; i < nearest.size(); ++i)
                    nearest[i] = ranked[std::min(i, ranked.size() - 1)].second;
                t.around.push_back(nearest);
            }
        }
    }
    return t;
}

const Trellis& trellis_for(AdpcmPack pack)
{
    static const Trellis four = build_trellis(AdpcmPack::four_bit);
    static const Trellis two_six = build_trellis(AdpcmPack::two_six_bit);
    static const Trellis two = build_trellis(AdpcmPack::two_bit);
    switch (pack) {
    case AdpcmPack::four_bit: return four;
    case AdpcmPack::two_six_bit: return two_six;
    default: return two;
    }
}

// A path, packed so that paths order by cost: its squared error against the input above (in
// 1/16 of the decoder's sample step, less that of the best path at the position before), then
// the decoder's state at its end, the path at the position before that it grew from and the
// code it took there.
using Path = std::uint64_t;

// Living paths' costs are held below this, so that one more step's error still fits.
constexpr std::uint32_t cost_cap = 1u << 31;

constexpr Path make_path(std::uint32_t cost, std::uint16_t state, std::size_t parent, std::uint8_t code)
{
    return std::uint64_t{cost} << 32 | std::uint64_t{state} << 16 | parent << 8 | code;
}
constexpr std::uint32_t cost_of(Path p) { return static_cast<std::uint32_t>(p >> 32); }
constexpr std::uint16_t state_of(Path p) { return static_cast<std::uint16_t>(p >> 16); }
constexpr std::uint8_t parent_of(Path p) { return static_cast<std::uint8_t>(p >> 8); }
constexpr std::uint8_t code_of(Path p) { return static_cast<std::uint8_t>(p); }

// One position of the search: every living path grows by the codes that land nearest the target.
// Paths that reach the same state have the same future: only the cheaper one is kept. `target`
// is on the decoder's scale times 256; `around` the trellis table for the position's kind.
// Returns the number grown; `least` is the cost of the cheapest.
template <int per_path>
std::size_t grow(const Trellis& t, const std::array<std::uint8_t, 3>* around, int target, std::uint32_t mark, const Path* alive,
                 std::size_t alive_count, Path* grown, std::uint32_t* seen, std::uint16_t* slot, std::uint32_t& least)
{
    const std::uint16_t* next = t.next.data();
    const std::size_t codes = static_cast<std::size_t>(t.codes);
    const int target16 = (target + 8) >> 4;
    // The codes around the target for a state: at [step index * 511 - sample].
    const std::array<std::uint8_t, 3>* around_target = around + (target >> 8) + 255;
    std::size_t n = 0;
    least = UINT32_MAX;
    for (std::size_t p = 0; p < alive_count; ++p) {
        const std::uint16_t from = state_of(alive[p]);
        const std::uint32_t base = cost_of(alive[p]);
        const std::uint16_t* row = next + std::size_t{from} * codes;
        const std::uint8_t* nearest = around_target[(from >> 8) * 511 - (from & 0xFF)].data();
        for (int j = 0; j < per_path; ++j) {
            const std::uint8_t code = nearest[j];
            const std::uint16_t state = row[code];
            const int error = (state & 0xFF) * 16 - target16;
            const Path path = make_path(base + static_cast<std::uint32_t>(error * error), state, p, code);
            // A state reached before keeps the cheaper of its two paths. Without branches: which
            // way they go is as good as random, and a mispredicted branch costs more than this.
            const bool known = seen[state] == mark;
            const std::size_t i = known ? slot[state] : n;
            const Path before = known ? grown[i] : UINT64_MAX;
            seen[state] = mark;
            slot[state] = static_cast<std::uint16_t>(i);
            grown[i] = std::min(before, path);
            n += known ? 0 : 1;
            least = std::min(least, cost_of(path));
        }
    }
    return n;
}

// Moves the k smallest of a[0..n) to its front, in no order (k < n). A quickselect whose
// partitions do not branch on the data, for the same reason as in grow.
void select_smallest(Path* a, std::size_t n, std::size_t k)
{
    // [0, lo) holds only some of the k smallest, [hi, n) none of them.
    std::size_t lo = 0, hi = n;
    while (hi - lo > 1) {
        const Path x = a[lo], y = a[lo + (hi - lo) / 2], z = a[hi - 1];
        const Path pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
        std::size_t below = lo; // after the pass: [lo, below) < pivot <= [below, hi)
        for (std::size_t i = lo; i < hi; ++i) {
            const Path v = a[i];
            a[i] = a[below];
            a[below] = v;
            below += v < pivot ? 1 : 0;
        }
        if (below >= k) {
            hi = below;
        } else {
            // The pivot is the least of [below, hi): it goes to `below` and is one of the k.
            std::size_t at = below;
            while (a[at] != pivot)
                ++at;
            std::swap(a[at], a[below]);
            lo = below + 1;
        }
        if (lo >= k || hi <= k)
            return;
    }
}

} // namespace

std::uint8_t adpcm_pack_byte(AdpcmPack pack, const std::uint8_t* codes)
{
    switch (pack) {
    case AdpcmPack::four_bit: return static_cast<std::uint8_t>(codes[0] << 4 | codes[1]);
    case AdpcmPack::two_six_bit:
        // The short third code: its sign (code 4 or 5) to bit 1, its magnitude to bit 0.
        return static_cast<std::uint8_t>(codes[0] << 5 | codes[1] << 2 | (codes[2] & 4) >> 1 | (codes[2] & 1));
    default: return static_cast<std::uint8_t>(codes[0] << 6 | codes[1] << 4 | codes[2] << 2 | codes[3]);
    }
}

AdpcmBlock adpcm_encode_block(AdpcmPack pack, const std::int16_t* samples, std::size_t count, int paths)
{
    if (count == 0)
        return {};
    const Trellis& t = trellis_for(pack);
    const std::size_t width = static_cast<std::size_t>(std::clamp(paths, 1, 256));
    const std::size_t per_byte = static_cast<std::size_t>(adpcm_codes_per_byte(pack));
    const std::size_t positions = (count - 1 + per_byte - 1) / per_byte * per_byte;
    const std::size_t state_count = t.steps.size() * 256;
    const std::uint8_t reference = linear_to_u8(samples[0]);

    // For every position, what each living path came from and the code it took.
    std::vector<std::uint8_t> parents(positions * width);
    std::vector<std::uint8_t> codes_taken(positions * width);
    std::vector<Path> alive{make_path(0, reference, 0, 0)};
    std::vector<Path> grown(3 * width);
    std::vector<std::uint32_t> seen(state_count, 0); // the position + 1 at which a state was reached
    std::vector<std::uint16_t> slot(state_count);    // and its place in `grown`
    const std::size_t kinds_apart = t.steps.size() * 511;
    for (std::size_t k = 0; k < positions; ++k) {
        const bool third = pack == AdpcmPack::two_six_bit && k % 3 == 2;
        // The padding after the last sample holds its level.
        const int target = samples[std::min(k + 1, count - 1)] + 32768;
        const auto mark = static_cast<std::uint32_t>(k + 1);
        const int per_path = t.per_path[third ? 1 : 0];
        const auto* around = &t.around[third ? kinds_apart : 0];
        std::uint32_t least = 0;
        const auto grow_by = per_path == 3 ? grow<3> : grow<2>;
        const std::size_t n = grow_by(t, around, target, mark, alive.data(), alive.size(), grown.data(), seen.data(), slot.data(), least);
        // The cheapest `width`, with their costs counted from the best one's.
        if (n > width)
            select_smallest(grown.data(), n, width);
        alive.resize(std::min(n, width));
        for (std::size_t j = 0; j < alive.size(); ++j) {
            alive[j] = make_path(std::min(cost_of(grown[j]) - least, cost_cap), state_of(grown[j]), 0, 0);
            parents[k * width + j] = parent_of(grown[j]);
            codes_taken[k * width + j] = code_of(grown[j]);
        }
    }

    // The best path, traced back from its end.
    std::vector<std::uint8_t> chosen(positions);
    std::size_t p = static_cast<std::size_t>(std::min_element(alive.begin(), alive.end()) - alive.begin());
    for (std::size_t k = positions; k-- > 0;) {
        chosen[k] = codes_taken[k * width + p];
        p = parents[k * width + p];
    }

    AdpcmBlock block;
    block.bytes.push_back(reference);
    for (std::size_t k = 0; k < positions; k += per_byte)
        block.bytes.push_back(adpcm_pack_byte(pack, &chosen[k]));
    block.decoded.push_back(reference);
    AdpcmState state{reference, 0};
    for (const std::uint8_t code : chosen)
        block.decoded.push_back(adpcm_decode(state, pack, code));
    return block;
}

} // namespace sound
