#include "palette/nearest_pair.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace tessera {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Four entries at a time: four lanes, each keeping the least and the second least
// distance of the entries it has seen and the walk's rank of its least. A lane sees its
// entries in the walk's order and keeps the first of equals; the lanes are merged at the
// end. Plain vectors of the compiler: two SSE2 halves, or one AVX register where the
// processor has it, with the same arithmetic in each lane either way.
using Lanes = double __attribute__((vector_size(32)));
// Every function that passes Lanes is inlined into the walk, so how a call would pass
// them between builds never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

struct Walk {
    const double* red;
    const double* green;
    const double* blue;
    std::size_t count, start;
};

struct LaneState {
    Lanes best, second, rank;
};
// The lanes as they leave the walk: plain numbers, passed the same way by either build.
struct Lanes4 {
    double best[4], second[4], rank[4];
};

[[gnu::always_inline]] inline Lanes load(const double* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline double leastOf(Lanes v) { return std::min(std::min(v[0], v[1]), std::min(v[2], v[3])); }

// Takes the four entries from sorted position `at` with ranks `ranks`; returns a bound
// that is at least the second least distance of everything seen so far: a lane's second,
// or the farther of two lanes' least ones.
[[gnu::always_inline]] inline double take(LaneState& s, const Walk& w, std::ptrdiff_t at, Lanes r, Lanes g, Lanes b,
                                          Lanes ranks, Lanes& dr)
{
    dr = r - load(w.red + at);
    const Lanes dg = g - load(w.green + at), db = b - load(w.blue + at);
    const Lanes d = dr * dr + dg * dg + db * db;
    const auto nearer = d < s.best;
    const Lanes higher = s.best > d ? s.best : d;
    s.second = s.second < higher ? s.second : higher;
    s.best = nearer ? d : s.best;
    s.rank = nearer ? ranks : s.rank;
    const Lanes neighbour = __builtin_shufflevector(s.best, s.best, 1, 0, 3, 2);
    const Lanes pairs = s.best > neighbour ? s.best : neighbour;
    return leastOf(s.second < pairs ? s.second : pairs);
}

[[gnu::always_inline]] inline void walk(const Walk& w, double r, double g, double b, double most, Lanes4& out)
{
    const Lanes vr = Lanes{} + r, vg = Lanes{} + g, vb = Lanes{} + b;
    LaneState s{Lanes{} + kInfinity, Lanes{} + kInfinity, Lanes{} + kInfinity};
    const Lanes up = {0, 1, 2, 3}, down = {3, 2, 1, 0};
    Lanes dr;
    // Upwards from the first entry of red at least r. Past an entry whose red alone is
    // farther than the second distance nothing can come nearer than it.
    const std::size_t upwards = w.count - w.start;
    Lanes ranks = up;
    for (std::size_t k = 0; k < upwards; k += 4, ranks += 4) {
        const double bound = std::min(most, take(s, w, static_cast<std::ptrdiff_t>(w.start + k), vr, vg, vb, ranks, dr));
        if (dr[3] * dr[3] > bound)
            break;
    }
    // Then downwards from the entry below it, the lowest red of a group in lane 0.
    ranks = down + static_cast<double>(upwards);
    for (std::size_t k = 0; k < w.start; k += 4, ranks += 4) {
        const auto top = static_cast<std::ptrdiff_t>(w.start - 1 - k);
        const double bound = std::min(most, take(s, w, top - 3, vr, vg, vb, ranks, dr));
        if (dr[0] * dr[0] > bound)
            break;
    }
    for (int l = 0; l < 4; ++l) {
        out.best[l] = s.best[l];
        out.second[l] = s.second[l];
        out.rank[l] = s.rank[l];
    }
}

void walkPlain(const Walk& w, double r, double g, double b, double most, Lanes4& out) { walk(w, r, g, b, most, out); }

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx")]] void walkWide(const Walk& w, double r, double g, double b, double most, Lanes4& out)
{
    walk(w, r, g, b, most, out);
}
#endif

using WalkFunction = void (*)(const Walk&, double, double, double, double, Lanes4&);

WalkFunction chooseWalk()
{
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx"))
        return walkWide;
#endif
    return walkPlain;
}

}  // namespace

void NearestPair::reset(const std::vector<RgbQuad>& table)
{
    count_ = table.size();
    std::vector<std::size_t> byRed(count_);
    std::iota(byRed.begin(), byRed.end(), std::size_t{0});
    std::sort(byRed.begin(), byRed.end(), [&](std::size_t a, std::size_t b) { return table[a].red < table[b].red; });
    const std::size_t padded = count_ + 2 * kPad;
    red_.assign(padded, kInfinity);
    green_.assign(padded, kInfinity);
    blue_.assign(padded, kInfinity);
    std::fill_n(red_.begin(), kPad, -kInfinity);
    index_.resize(count_);
    firstFrom_.assign(257, static_cast<std::uint16_t>(count_));
    for (std::size_t k = count_; k-- > 0;) {
        const RgbQuad& q = table[byRed[k]];
        red_[kPad + k] = q.red;
        green_[kPad + k] = q.green;
        blue_[kPad + k] = q.blue;
        index_[k] = static_cast<std::uint8_t>(byRed[k]);
    }
    for (std::size_t k = count_; k-- > 0;)
        for (int v = table[byRed[k]].red; v >= 0 && firstFrom_[static_cast<std::size_t>(v)] > k; --v)
            firstFrom_[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(k);
}

NearestPair::Found NearestPair::operator()(double r, double g, double b, double secondAtMost) const
{
    static const WalkFunction walkOf = chooseWalk();
    // The first entry of red at least r: reds are whole levels.
    const double level = std::clamp(r, 0.0, 255.0);
    const auto below = static_cast<std::size_t>(level);
    const std::size_t start = firstFrom_[static_cast<double>(below) == level ? below : below + 1];
    const Walk w{red_.data() + kPad, green_.data() + kPad, blue_.data() + kPad, count_, start};
    // Squared, and a little more, so that no rounding of the caller's bound or of the
    // distances here can make it less than the distance it stands for.
    const double most = secondAtMost >= kUnknown ? kInfinity : (secondAtMost + 1e-6) * (secondAtMost + 1e-6) + 1e-6;
    Lanes4 s;
    walkOf(w, r, g, b, most, s);

    std::size_t lane = 0;
    for (std::size_t l = 1; l < 4; ++l)
        if (s.best[l] < s.best[lane] || (s.best[l] == s.best[lane] && s.rank[l] < s.rank[lane]))
            lane = l;
    double second = kInfinity;
    for (std::size_t l = 0; l < 4; ++l)
        second = std::min(second, s.second[l]);
    for (std::size_t l = 0; l < 4; ++l)
        if (l != lane)
            second = std::min(second, s.best[l]);
    const auto rank = static_cast<std::size_t>(s.rank[lane]);
    const std::size_t upwards = count_ - start;
    const std::size_t position = rank < upwards ? start + rank : start - 1 - (rank - upwards);
    return {index_[position], std::sqrt(s.best[lane]), std::sqrt(second)};
}

}  // namespace tessera
