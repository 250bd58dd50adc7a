#include "bitmap/nearest_colour.h"

#include "bitmap/palettes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>

namespace tessera {
namespace {

// The nearest of `found` (ascending indices) to each of the 4 x 4 x 4 colours from `low`,
// the lowest index on a tie. Distance and index make one key whose minimum needs no
// branch; a distance is a sum over channels, so each entry's part per channel comes
// from four squares, and the 64 colours are done entry by entry in one sweep.
void fillCell(const std::vector<RgbQuad>& table, const std::vector<std::uint8_t>& found, const int (&low)[3],
              std::array<std::uint8_t, 64>& answers)
{
    std::array<std::int32_t, 64> keys;
    keys.fill(std::numeric_limits<std::int32_t>::max());  // 3 * 255^2 << 8 stays far below
    for (const auto i : found) {
        const auto& q = table[i];
        std::int32_t red[4], green[4], blue[4];
        for (int k = 0; k < 4; ++k) {
            red[k] = (low[0] + k - q.red) * (low[0] + k - q.red);
            green[k] = (low[1] + k - q.green) * (low[1] + k - q.green);
            blue[k] = (low[2] + k - q.blue) * (low[2] + k - q.blue);
        }
        for (int r = 0; r < 4; ++r)
            for (int g = 0; g < 4; ++g) {
                const std::int32_t redGreen = red[r] + green[g];
                auto* row = keys.data() + r * 16 + g * 4;
                for (int b = 0; b < 4; ++b)
                    row[b] = std::min(row[b], (redGreen + blue[b]) << 8 | i);
            }
    }
    for (std::size_t k = 0; k < 64; ++k)
        answers[k] = static_cast<std::uint8_t>(keys[k]);
}

// What is made from a colour table, made once per table and shared. Keyed by the table's
// bytes; the output formats bring three tables, a caller with tables of its own may add
// more, and past a handful the store starts afresh (answers in use live on through their
// shared pointers). Band after band comes with the same table, so the last answer is kept
// per thread and found without the lock.
template <typename T, typename Make>
std::shared_ptr<const T> cachedFor(std::span<const RgbQuad> table, Make make)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const T>> store;
    struct Last {
        std::vector<RgbQuad> table;
        std::shared_ptr<const T> made;
        bool valid = false;
    };
    static thread_local Last last;

    if (last.valid && last.table.size() == table.size() && std::equal(table.begin(), table.end(), last.table.begin()))
        return last.made;

    std::string key(table.size() * sizeof(RgbQuad), '\0');
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& q = table[i];
        key[4 * i] = static_cast<char>(q.blue);
        key[4 * i + 1] = static_cast<char>(q.green);
        key[4 * i + 2] = static_cast<char>(q.red);
        key[4 * i + 3] = static_cast<char>(q.reserved);
    }
    std::lock_guard lock(mutex);
    auto it = store.find(key);
    if (it == store.end()) {
        if (store.size() >= 16)
            store.clear();
        it = store.emplace(std::move(key), make(table)).first;
    }
    last = Last{{table.begin(), table.end()}, it->second, true};
    return it->second;
}

}  // namespace

namespace {

std::vector<RgbQuad> searchable(std::span<const RgbQuad> table)
{
    std::vector<RgbQuad> entries(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(table.size(), 256)));
    if (entries.empty())  // nothing to choose from: everything becomes index 0
        entries.push_back(RgbQuad{});
    return entries;
}

}  // namespace

NearestColour::NearestColour(std::span<const RgbQuad> table)
    : table_(searchable(table)), candidates_(table_), cells_(std::make_unique<std::atomic<std::uint32_t>[]>(kCells))
{
}

std::uint8_t NearestColour::resolve(std::uint32_t cell, std::uint32_t local) const
{
    const int cr = static_cast<int>(cell >> 12), cg = static_cast<int>(cell >> 6 & 63), cb = static_cast<int>(cell & 63);
    const int lr = static_cast<int>(local >> 4), lg = static_cast<int>(local >> 2 & 3), lb = static_cast<int>(local & 3);

    std::lock_guard lock(mutex_);
    if (const auto entry = cells_[cell].load(std::memory_order_relaxed); entry != 0)  // another thread was first
        return (entry & kDirect) ? static_cast<std::uint8_t>(entry) : subTable(entry - 1)[local];

    // The cell's own candidates, from those of the 16-level box that holds it.
    const ColourBox box{{cr * 4, cg * 4, cb * 4}, {cr * 4 + 3, cg * 4 + 3, cb * 4 + 3}};
    const auto found = entriesNear(table_, candidates_.near(cr * 4, cg * 4, cb * 4), box);
    if (found.size() == 1) {
        cells_[cell].store(kDirect | found[0], std::memory_order_release);
        return found[0];
    }

    const auto id = subTablesUsed_++;
    auto& chunk = chunks_[id / kChunkSubTables];
    if (!chunk)
        chunk = std::make_unique<SubTable[]>(kChunkSubTables);
    auto& answers = chunk[id % kChunkSubTables];
    fillCell(table_, found, box.lo, answers);
    cells_[cell].store(id + 1, std::memory_order_release);
    return answers[static_cast<std::size_t>(lr * 16 + lg * 4 + lb)];
}

std::shared_ptr<const NearestColour> NearestColour::forTable(std::span<const RgbQuad> table)
{
    return cachedFor<NearestColour>(table, [](std::span<const RgbQuad> t) { return std::make_shared<const NearestColour>(t); });
}

std::shared_ptr<const SmallTableIndex> SmallTableIndex::forTable(std::span<const RgbQuad> table)
{
    if (table.size() > kMostEntries)
        return nullptr;
    return cachedFor<SmallTableIndex>(table,
                                         [](std::span<const RgbQuad> t) { return std::make_shared<const SmallTableIndex>(t); });
}

SmallTableIndex::SmallTableIndex(std::span<const RgbQuad> table)
    : table_(table.begin(), table.end()),
      cells_(NearestColour::forTable(table)),
      boxes_(std::make_unique<std::atomic<std::uint8_t>[]>(kBoxes))
{
    if (table_.empty())  // as the cell search: everything becomes index 0
        table_.push_back(RgbQuad{});
    for (std::size_t i = 0; i < table_.size(); ++i)
        all_.push_back(static_cast<std::uint8_t>(i));
    for (std::size_t k = 0; k < kBoxes; ++k)
        boxes_[k].store(kUnknown, std::memory_order_relaxed);
}

std::uint8_t SmallTableIndex::settle(unsigned box, std::uint32_t rgb) const
{
    std::uint8_t entry = boxes_[box].load(std::memory_order_relaxed);
    if (entry == kUnknown) {
        const int r = static_cast<int>(box >> 10) * 8, g = static_cast<int>(box >> 5 & 31) * 8,
                  b = static_cast<int>(box & 31) * 8;
        const auto near = entriesNear(table_, all_, ColourBox{{r, g, b}, {r + 7, g + 7, b + 7}});
        entry = near.size() == 1 ? near[0] : kMixed;
        boxes_[box].store(entry, std::memory_order_relaxed);
    }
    return entry == kMixed ? (*cells_)(rgb) : entry;
}

std::shared_ptr<const StandardSixteenIndex> StandardSixteenIndex::forTable(std::span<const RgbQuad> table)
{
    const auto& standard = standardPalette16();
    if (!std::equal(table.begin(), table.end(), standard.begin(), standard.end()))
        return nullptr;
    static const auto made = std::make_shared<const StandardSixteenIndex>();
    return made;
}

StandardSixteenIndex::StandardSixteenIndex()
{
    const auto square = [](int d) { return static_cast<std::uint64_t>(d * d); };
    for (int v = 0; v < 256; ++v) {
        const bool takes128 = v > 64;  // at 64 both are as near: 0, the lower index
        const bool takes255 = v > 127;
        for (unsigned channel = 0; channel < 3; ++channel) {
            const std::uint64_t bit = std::uint64_t{1} << channel;  // red's is the index's bit 0
            const std::uint64_t red8 = channel == 0 ? 8 : 0;
            const std::uint64_t dark = (takes128 ? square(v - 128) : square(v)) << 4 | (takes128 ? bit : 0);
            const std::uint64_t bright = ((takes255 ? square(v - 255) : square(v)) << 4 | (takes255 ? bit : 0)) + red8;
            const std::uint64_t grey = square(v - 192) << 4 | red8;
            parts_[channel][static_cast<std::size_t>(v)] = dark | bright << kBrightShift | grey << kGreyShift;
        }
    }
}

std::shared_ptr<const CubeAndGreyIndex> CubeAndGreyIndex::forTable(std::span<const RgbQuad> table)
{
    return cachedFor<CubeAndGreyIndex>(table, [](std::span<const RgbQuad> t) { return make(t); });
}

std::shared_ptr<const CubeAndGreyIndex> CubeAndGreyIndex::make(std::span<const RgbQuad> table)
{
    // Lowest index of each colour, so that a colour listed twice answers with its first.
    constexpr int kAbsent = -1;
    std::array<int, 216> cubeAt;
    cubeAt.fill(kAbsent);
    std::array<int, 256> greyAt;
    greyAt.fill(kAbsent);
    for (std::size_t i = table.size(); i-- > 0;) {
        const auto& q = table[i];
        const bool grey = q.red == q.green && q.green == q.blue;
        const bool onCube = q.red % 51 == 0 && q.green % 51 == 0 && q.blue % 51 == 0;
        if (!grey && !onCube)
            return nullptr;
        if (onCube)
            cubeAt[static_cast<std::size_t>(q.red / 51 * 36 + q.green / 51 * 6 + q.blue / 51)] = static_cast<int>(i);
        if (grey)
            greyAt[q.red] = static_cast<int>(i);
    }
    if (std::find(cubeAt.begin(), cubeAt.end(), kAbsent) != cubeAt.end())
        return nullptr;

    auto index = std::make_shared<CubeAndGreyIndex>();
    for (std::uint64_t v = 0; v < 256; ++v) {
        const std::uint64_t level = (v + 25) / 51;  // levels are 51 apart: 25 below the midpoint 25.5
        const auto gap = static_cast<std::int64_t>(v) - static_cast<std::int64_t>(51 * level);
        // Never negative: 51 level (2 v - 51 level), and v is within 25 of 51 level.
        const auto spread = static_cast<std::uint64_t>(static_cast<std::int64_t>(v * v) - gap * gap);
        const auto terms = [&](std::uint64_t weight) {
            return v << kSumShift | (spread << 8) << kSpreadShift | level * weight;
        };
        index->red_[v] = terms(36);
        index->green_[v] = terms(6);
        index->blue_[v] = terms(1);
    }
    for (std::size_t k = 0; k < 216; ++k)
        index->cube_[k] = static_cast<std::uint8_t>(cubeAt[k]);
    std::vector<int> greyValues;  // the cube's six among them, so never empty
    for (int v = 0; v < 256; ++v)
        if (greyAt[static_cast<std::size_t>(v)] != kAbsent)
            greyValues.push_back(v);
    for (int sum = 0; sum <= 765; ++sum) {
        // The grey v minimising 3 v^2 - 2 v sum (the rest of the distance is the same for
        // every grey), the lower index on a tie.
        long best = 0;
        int chosenValue = 0;
        std::uint8_t chosenIndex = 0;
        bool first = true;
        for (const int v : greyValues) {
            const long key = 3L * v * v - 2L * v * sum;
            const auto at = static_cast<std::uint8_t>(greyAt[static_cast<std::size_t>(v)]);
            if (first || key < best || (key == best && at < chosenIndex)) {
                best = key;
                chosenValue = v;
                chosenIndex = at;
                first = false;
            }
        }
        index->greys_[static_cast<std::size_t>(sum)] =
            (3 * chosenValue * chosenValue - 2 * chosenValue * sum) * 256 + chosenIndex;
    }
    return index;
}

}  // namespace tessera
