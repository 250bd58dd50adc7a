#include "palette/adaptive_palette.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include <libimagequant.h>
#if defined(_OPENMP)
#include <omp.h>
#endif

#include "bitmap/errors.h"
#include "palette/nearest_pair.h"

namespace tessera {
namespace {

constexpr RgbQuad quadOf(std::uint32_t rgb)
{
    return RgbQuad{static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                   static_cast<std::uint8_t>(rgb >> 16), 0};
}

std::uint8_t toChannel(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

struct LiqDeleter {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
    void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};
template <typename T>
using LiqPtr = std::unique_ptr<T, LiqDeleter>;

void check(liq_error error)
{
    if (error == LIQ_OUT_OF_MEMORY)
        fail(Reason::OutOfMemory);
    if (error != LIQ_OK)  // anything else is a misuse of the library on our side
        throw std::logic_error("libimagequant refused the histogram");
}

std::vector<RgbQuad> quantize(const std::vector<ColourCensus::Bin>& bins, std::size_t maxColours, int speed)
{
#if defined(_OPENMP)
    // libimagequant runs its loops on OpenMP threads, one per core, which spin between
    // loops: over a histogram of a picture's colours they cost more than they share,
    // and they take the cores from the join. With one thread the 1.9 Mpx photograph's
    // adaptive join took 0.6x the time (0.9x with the threads told to sleep), with the
    // same table, which no longer depends on the machine's count of cores. Set for
    // this thread only, the one that calls the library.
    omp_set_num_threads(1);
#endif
    LiqPtr<liq_attr> attr(liq_attr_create());
    if (!attr)
        fail(Reason::OutOfMemory);
    check(liq_set_max_colors(attr.get(), static_cast<int>(maxColours)));
    check(liq_set_speed(attr.get(), speed));
    LiqPtr<liq_histogram> histogram(liq_histogram_create(attr.get()));
    if (!histogram)
        fail(Reason::OutOfMemory);

    // The library counts in 32 bits: a picture of more pixels is counted at scale.
    std::uint64_t most = 0;
    for (const auto& bin : bins)
        most = std::max(most, bin.count);
    const std::uint64_t scale = most / std::numeric_limits<unsigned>::max() + 1;
    std::vector<liq_histogram_entry> entries;
    entries.reserve(bins.size());
    for (const auto& bin : bins)
        entries.push_back({{toChannel(bin.red), toChannel(bin.green), toChannel(bin.blue), 255},
                           static_cast<unsigned>(std::max<std::uint64_t>(bin.count / scale, 1))});
    // The library sizes its colour hash from the square of the first call's count:
    // 32,768 bins at once would ask for 1.4 GB, and any limit on the address space
    // would refuse it. From 1,096 entries on the hash has its largest number of
    // buckets, so a first call of kFirstColours gives it the very buckets (and so the
    // very table) one call would, in a few MB; the rest join it in a second call.
    constexpr std::size_t kFirstColours = 2048;
    const std::size_t first = std::min(entries.size(), kFirstColours);
    check(liq_histogram_add_colors(histogram.get(), attr.get(), entries.data(), static_cast<int>(first), 0));
    if (first < entries.size())
        check(liq_histogram_add_colors(histogram.get(), attr.get(), entries.data() + first,
                                       static_cast<int>(entries.size() - first), 0));

    liq_result* made = nullptr;
    check(liq_histogram_quantize(histogram.get(), attr.get(), &made));
    LiqPtr<liq_result> result(made);
    const liq_palette* palette = liq_get_palette(result.get());
    std::vector<RgbQuad> table;
    for (unsigned i = 0; i < palette->count; ++i)
        table.push_back(RgbQuad{palette->entries[i].b, palette->entries[i].g, palette->entries[i].r, 0});
    return table;
}

// Bins searched as one share of a round: a round of the photograph's histogram is a few
// dozen shares, each long enough that handing it to a thread costs little.
constexpr std::size_t kBinsPerShare = 512;

// Lloyd's rounds: every bin goes to its nearest entry, every entry to the weighted
// mean of its bins. Each round can only lower the squared error over the histogram;
// an entry no bin chose stays where it was. The rounds end early once no entry moves
// (nothing would change after that).
//
// Most bins keep their entry from one round to the next, and the search is most of
// the cost: each bin carries a bound above its distance to its entry and one below its
// distance to any other, moved by how far the entries moved. While the first stays
// under the second the entry is still the nearest and the bin is not searched again.
void refine(std::vector<RgbQuad>& table, const std::vector<ColourCensus::Bin>& bins, int rounds,
            const ForEachIndex& forEach)
{
    struct Sum {
        double red = 0, green = 0, blue = 0, weight = 0;
    };
    std::vector<Sum> sums(table.size());
    NearestPair nearest;
    std::vector<std::size_t> entryOf(bins.size());
    std::vector<double> above(bins.size()), below(bins.size());
    // And one above its distance to the entry that was the next nearest when it was last
    // searched, moved on by how far the entries moved: with the one above the distance
    // to its own entry it bounds the next nearest from above, so that a search again
    // stops sooner.
    std::vector<double> secondAbove(bins.size());
    std::vector<double> moved(table.size());
    double mostMoved = 0;
    for (int round = 0; round < rounds; ++round) {
        nearest.reset(table);
        // Each bin's search reads the table and its own bounds only: shared out in runs of
        // bins, it finds what it would in order.
        const auto search = [&](std::size_t share) {
            const std::size_t end = std::min(bins.size(), (share + 1) * kBinsPerShare);
            for (std::size_t c = share * kBinsPerShare; c < end; ++c) {
                const auto& bin = bins[c];
                bool again = round == 0;
                if (!again) {
                    above[c] += moved[entryOf[c]];
                    below[c] -= mostMoved;
                    secondAbove[c] += mostMoved;
                    if (above[c] > below[c]) {
                        const RgbQuad& q = table[entryOf[c]];
                        const double dr = bin.red - q.red, dg = bin.green - q.green, db = bin.blue - q.blue;
                        above[c] = std::sqrt(dr * dr + dg * dg + db * db);
                        again = above[c] > below[c];
                    }
                }
                if (again) {
                    const NearestPair::Found found =
                        nearest(bin.red, bin.green, bin.blue,
                                round == 0 ? NearestPair::kUnknown : std::max(above[c], secondAbove[c]));
                    entryOf[c] = found.best;
                    above[c] = found.distance;
                    below[c] = found.second;
                    secondAbove[c] = found.second;
                }
            }
        };
        const std::size_t shares = (bins.size() + kBinsPerShare - 1) / kBinsPerShare;
        if (forEach && shares > 1) {
            forEach(shares, search);
        } else {
            for (std::size_t share = 0; share < shares; ++share)
                search(share);
        }
        // The sums in the bins' order, as one thread adds them.
        std::fill(sums.begin(), sums.end(), Sum{});
        for (std::size_t c = 0; c < bins.size(); ++c) {
            const auto& bin = bins[c];
            auto& sum = sums[entryOf[c]];
            const auto w = static_cast<double>(bin.count);
            sum.red += bin.red * w;
            sum.green += bin.green * w;
            sum.blue += bin.blue * w;
            sum.weight += w;
        }
        mostMoved = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            moved[i] = 0;
            if (sums[i].weight == 0)
                continue;
            const RgbQuad next{toChannel(sums[i].blue / sums[i].weight), toChannel(sums[i].green / sums[i].weight),
                               toChannel(sums[i].red / sums[i].weight), 0};
            const double dr = next.red - table[i].red, dg = next.green - table[i].green, db = next.blue - table[i].blue;
            moved[i] = std::sqrt(dr * dr + dg * dg + db * db);
            mostMoved = std::max(mostMoved, moved[i]);
            table[i] = next;
        }
        if (mostMoved == 0)
            break;
    }
}

// Keeps the entries some colour of the histogram is nearest to, each colour once, in
// their order: a table need not be full, and an entry nothing maps to is only bytes.
void dropUnused(std::vector<RgbQuad>& table, const std::vector<ColourCensus::Bin>& bins)
{
    NearestPair nearest;
    nearest.reset(table);
    std::vector<bool> used(table.size());
    for (const auto& bin : bins)
        used[nearest(bin.red, bin.green, bin.blue).best] = true;
    std::vector<RgbQuad> kept;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (used[i] && std::find(kept.begin(), kept.end(), table[i]) == kept.end())
            kept.push_back(table[i]);
    table = std::move(kept);
}

// libimagequant's speed (1 slowest, 10 fastest; 4 its default) and the rounds of
// refinement after it. Measured on the benchmark's photograph (PSNR dB, processor
// seconds): at 8 bits, speed 4 and 5 rounds 30.81 dB in 0.26 s, speed 7 and 20 rounds
// 30.82 dB in 0.15 s; at 4 bits 21.27 dB in 0.17 s against 21.28 dB in 0.06 s. The
// refinement makes up for what the faster search gives away, and costs little (a
// walk in red per colour). The table kept as libimagequant made it (dithering over 16
// entries) keeps its default speed: at speed 7 it lost 1.7 dB after the blur.
constexpr int kRefinedSpeed = 7;
constexpr int kRefineRounds = 20;
constexpr int kOwnTableSpeed = 4;

}  // namespace

std::size_t adaptivePaletteSize(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Bit8: return 256;
    case PixelFormat::Bit4: return 16;
    case PixelFormat::Bit1: return 2;
    default: return 0;
    }
}

bool fitsExactly(const ColourCensus& census, std::size_t maxColours)
{
    return census.exact() && census.exactColours().size() <= std::clamp<std::size_t>(maxColours, 2, 256);
}

std::vector<RgbQuad> chooseAdaptivePalette(const ColourCensus& census, std::size_t maxColours, PaletteUse use,
                                           const ForEachIndex& forEach)
{
    maxColours = std::clamp<std::size_t>(maxColours, 2, 256);
    const auto exact = census.exactColours();
    if (fitsExactly(census, maxColours)) {
        std::vector<RgbQuad> table;
        for (const auto rgb : exact)
            table.push_back(quadOf(rgb));
        if (table.empty())  // nothing counted: one entry, as a table has at least one
            table.push_back(quadOf(0xFFFFFF));
        return table;
    }
    const auto bins = census.bins();
    const bool refined = use == PaletteUse::Plain || maxColours != 16;
    auto table = quantize(bins, maxColours, refined ? kRefinedSpeed : kOwnTableSpeed);
    if (refined)
        refine(table, bins, kRefineRounds, forEach);
    dropUnused(table, bins);
    return table;
}

}  // namespace tessera
