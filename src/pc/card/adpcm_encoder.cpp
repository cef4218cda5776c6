#include "pc/card/adpcm_encoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>

namespace pc::card {

namespace {

// The decoder as a state machine, read off adpcm_decode once per pack. A state is the step's
// index (in the order the steps are reached from the start) times 256 plus the sample.
struct Trellis {
    int codes = 0;
    std::vector<std::uint8_t> steps;
    std::vector<std::uint16_t> next; // [state * codes + code]: the state after the code
    // [(kind * steps + step index) * 511 + wanted change + 255]: the two codes whose changes lie
    // on either side of the wanted one (the nearest one twice at the ends). Kind 1 is the third
    // code of a 2.6-bit byte, which has no lowest bit.
    std::vector<std::array<std::uint8_t, 2>> around;
};

Trellis build_trellis(AdpcmPack pack)
{
    Trellis t;
    t.codes = pack == AdpcmPack::four_bit ? 16 : pack == AdpcmPack::two_six_bit ? 8 : 4;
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
            for (int code = 0; code < t.codes; code += kind == 1 && pack == AdpcmPack::two_six_bit ? 2 : 1) {
                AdpcmState state{128, step};
                changes.emplace_back(adpcm_decode(state, pack, static_cast<std::uint8_t>(code)) - 128, code);
            }
            std::stable_sort(changes.begin(), changes.end());
            for (int wanted = -255; wanted <= 255; ++wanted) {
                const auto above = std::upper_bound(changes.begin(), changes.end(), std::pair{wanted, std::uint8_t{255}});
                const auto below = above == changes.begin() ? above : above - 1;
                t.around.push_back({below->second, (above == changes.end() ? below : above)->second});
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

// The living paths at one position, a path's cost being its squared error less that of the best.
struct Paths {
    std::vector<std::int64_t> cost;
    std::vector<std::uint16_t> state;
    std::vector<std::uint8_t> parent; // the path at the position before that it grew from
    std::vector<std::uint8_t> code;   // the code it took there
    std::size_t size = 0;

    explicit Paths(std::size_t room) : cost(room), state(room), parent(room), code(room) {}
};

// One position of the search: every living path grows by the two codes that land on either
// side of the target (farther ones hardly ever lead to a better path, and leaving them out lets
// more paths live). Paths that reach the same state have the same future: only the cheaper one
// is kept. `target` is on the decoder's scale times 256; `around` is the trellis table for the
// position's kind. Returns the number grown; `least` is the cost of the cheapest.
std::size_t grow(const Trellis& t, const std::array<std::uint8_t, 2>* around, int target, std::uint32_t mark, const Paths& alive,
                 Paths& grown, std::uint32_t* seen, std::uint16_t* slot, std::int64_t& least)
{
    // Plain pointers, which the byte stores below cannot be taken to change.
    const std::uint16_t* next = t.next.data();
    const std::size_t codes = static_cast<std::size_t>(t.codes);
    const std::int64_t* from_cost = alive.cost.data();
    const std::uint16_t* from_state = alive.state.data();
    std::int64_t* cost_out = grown.cost.data();
    std::uint16_t* state_out = grown.state.data();
    std::uint8_t* parent_out = grown.parent.data();
    std::uint8_t* code_out = grown.code.data();
    std::size_t n = 0;
    least = INT64_MAX;
    for (std::size_t p = 0; p < alive.size; ++p) {
        const std::uint16_t from = from_state[p];
        const std::uint16_t* row = next + std::size_t{from} * codes;
        const auto& pair = around[(from >> 8) * 511 + static_cast<std::size_t>(((target - (from & 0xFF) * 256) >> 8) + 255)];
        for (const std::uint8_t code : pair) {
            const std::uint16_t state = row[code];
            const std::int64_t error = (state & 0xFF) * 256 - target;
            const std::int64_t cost = from_cost[p] + error * error;
            std::size_t i = slot[state];
            if (seen[state] != mark) {
                seen[state] = mark;
                slot[state] = static_cast<std::uint16_t>(n);
                i = n++;
            } else if (cost >= cost_out[i]) {
                continue;
            }
            cost_out[i] = cost;
            state_out[i] = state;
            parent_out[i] = static_cast<std::uint8_t>(p);
            code_out[i] = code;
            least = std::min(least, cost);
        }
    }
    return n;
}

// Selection keys: the cost above, the candidate's index in the low bits.
constexpr int index_bits = 10;
constexpr std::int64_t key_cost_cap = (std::int64_t{1} << (63 - index_bits)) - 1;

} // namespace

int adpcm_default_paths(AdpcmPack pack)
{
    switch (pack) {
    case AdpcmPack::four_bit: return 16;
    case AdpcmPack::two_six_bit: return 32;
    default: return 32;
    }
}

std::uint8_t adpcm_pack_byte(AdpcmPack pack, const std::uint8_t* codes)
{
    switch (pack) {
    case AdpcmPack::four_bit: return static_cast<std::uint8_t>(codes[0] << 4 | codes[1]);
    case AdpcmPack::two_six_bit: return static_cast<std::uint8_t>(codes[0] << 5 | codes[1] << 2 | codes[2] >> 1);
    default: return static_cast<std::uint8_t>(codes[0] << 6 | codes[1] << 4 | codes[2] << 2 | codes[3]);
    }
}

AdpcmBlock adpcm_encode_block(AdpcmPack pack, const std::int16_t* samples, std::size_t count, int paths)
{
    const Trellis& t = trellis_for(pack);
    const std::size_t width = static_cast<std::size_t>(std::clamp(paths, 1, 256));
    const std::size_t per_byte = static_cast<std::size_t>(adpcm_codes_per_byte(pack));
    const std::size_t positions = (count - 1 + per_byte - 1) / per_byte * per_byte;
    const std::size_t state_count = t.steps.size() * 256;
    const auto reference = static_cast<std::uint8_t>(std::clamp<long>(std::lround(samples[0] / 256.0) + 128, 0, 255));

    // For every position, what each living path came from and the code it took.
    std::vector<std::uint8_t> parents(positions * width);
    std::vector<std::uint8_t> codes_taken(positions * width);
    Paths alive(width);
    alive.size = 1;
    alive.cost[0] = 0;
    alive.state[0] = reference;
    Paths grown(2 * width);
    Paths next(width);
    std::vector<std::uint64_t> keys(2 * width);
    std::vector<std::uint32_t> seen(state_count, 0); // the position + 1 at which a state was reached
    std::vector<std::uint16_t> slot(state_count);    // and its place in `grown`
    const std::size_t kinds_apart = t.steps.size() * 511;
    for (std::size_t k = 0; k < positions; ++k) {
        // The padding after the last sample holds its level.
        const std::size_t kind = pack == AdpcmPack::two_six_bit && k % 3 == 2 ? kinds_apart : 0;
        std::int64_t least = 0;
        const std::size_t n = grow(t, &t.around[kind], samples[std::min(k + 1, count - 1)] + 32768, static_cast<std::uint32_t>(k + 1), alive,
                                   grown, seen.data(), slot.data(), least);
        // The cheapest `width`, with their costs counted from the best one's.
        for (std::size_t i = 0; i < n; ++i)
            keys[i] = static_cast<std::uint64_t>(std::min(grown.cost[i] - least, key_cost_cap)) << index_bits | i;
        if (n > width)
            std::nth_element(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(width - 1), keys.begin() + static_cast<std::ptrdiff_t>(n));
        next.size = std::min(n, width);
        for (std::size_t j = 0; j < next.size; ++j) {
            const std::size_t i = keys[j] & ((1u << index_bits) - 1);
            next.cost[j] = grown.cost[i] - least;
            next.state[j] = grown.state[i];
            parents[k * width + j] = grown.parent[i];
            codes_taken[k * width + j] = grown.code[i];
        }
        std::swap(alive, next);
    }

    // The best path, traced back from its end.
    std::vector<std::uint8_t> chosen(positions);
    std::size_t p = static_cast<std::size_t>(std::min_element(alive.cost.begin(), alive.cost.begin() + static_cast<std::ptrdiff_t>(alive.size)) -
                                             alive.cost.begin());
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

} // namespace pc::card
