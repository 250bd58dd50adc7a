#include "palette/ordered_dither.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "palette/output_codes.h"

namespace tessera {
namespace {

// Bayer's 8 x 8 index matrix: every value from 0 to 63 once, each quarter of it four
// times the 4 x 4 matrix plus 0, 2, 3 or 1, so that any level shows as an even pattern.
constexpr std::array<std::array<std::uint8_t, 8>, 8> kBayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

int widen(int field, unsigned bits) { return widenField(static_cast<unsigned>(field), bits); }

// The median distance from an entry to its nearest other entry of a different colour,
// in sixteenths of a level: how far apart neighbouring colours of the table lie.
int typicalSpacing(std::span<const RgbQuad> table)
{
    std::vector<double> nearest;
    for (const auto& a : table) {
        double best = 0;
        for (const auto& b : table) {
            const double dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
            const double d = std::sqrt(dr * dr + dg * dg + db * db);
            if (d > 0 && (best == 0 || d < best))
                best = d;
        }
        if (best > 0)
            nearest.push_back(best);
    }
    if (nearest.empty())
        return 0;
    std::nth_element(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(nearest.size() / 2), nearest.end());
    return static_cast<int>(std::lround(nearest[nearest.size() / 2] * 16));
}

// `value` moved by threshold `t` (128ths) of `spread` (sixteenths of a level).
int pushed(int value, int t, int spread)
{
    // An arithmetic shift floors, the same way for every pixel.
    return std::clamp(value + ((t * spread + 1024) >> 11), 0, 255);
}

}  // namespace

int OrderedDither::threshold(std::int64_t x, std::int64_t y)
{
    return 2 * kBayer[static_cast<std::size_t>(y & 7)][static_cast<std::size_t>(x & 7)] + 1 - 64;
}

OrderedDither::OrderedDither(PixelFormat format, std::span<const RgbQuad> table,
                             std::optional<std::uint8_t> reserved)
    : format_(format), bits_(bitsPerPixel(format))
{
    if (bits_ == 16) {
        level5_ = nearestFieldLevels(5);
        level6_ = nearestFieldLevels(6);
        // One step of a field: 255 / 31 and 255 / 63 levels.
        spread_ = {132, format == PixelFormat::Bit16 ? 65 : 132, 132};
        return;
    }
    if (bits_ == 0 || bits_ > 8 || table.empty())
        throw std::logic_error("ordered dithering needs a 16-bit format or an indexed one with its table");
    if (reserved) {
        reserved_.emplace(table, *reserved);
        const auto searched = reserved_->searched();
        searched_.assign(searched.begin(), searched.end());
        tableIndex_ = reserved_->tableIndexOf();
    } else {
        searched_.assign(table.begin(), table.end());
        for (std::size_t i = 0; i < 256; ++i)
            tableIndex_[i] = static_cast<std::uint8_t>(i);
    }
    search_.emplace(searched_, IndexSearch::Use::Exact);
    // The pushed colours scatter over the colour cube, where a small table's boxes would
    // be filled for most of it: its cells answer instead (measured on three 6000 x 6000
    // tiles at 4 bits with 16 given colours: 3.0 s against 10 s).
    cells_ = search_->kind() == IndexSearch::Kind::Boxes || search_->kind() == IndexSearch::Kind::Cells;
    if (searched_.size() == 2) {
        spread_ = {16 * (searched_[1].red - searched_[0].red), 16 * (searched_[1].green - searched_[0].green),
                   16 * (searched_[1].blue - searched_[0].blue)};
    } else {
        const int spacing = typicalSpacing(searched_);
        spread_ = {spacing, spacing, spacing};
    }
}

std::uint32_t OrderedDither::codeOf(int r, int g, int b, int t)
{
    if (bits_ == 16) {
        // A value a field shows exactly stays as it is, as a table's own colour does.
        const auto field = [t](int value, int spread, const std::array<std::uint8_t, 256>& levels, unsigned bits) {
            const int own = levels[static_cast<std::size_t>(value)];
            return widen(own, bits) == value ? own : levels[static_cast<std::size_t>(pushed(value, t, spread))];
        };
        const int fr = field(r, spread_[0], level5_, 5), fb = field(b, spread_[2], level5_, 5);
        if (format_ == PixelFormat::Bit16)
            return code565(static_cast<unsigned>(fr), static_cast<unsigned>(field(g, spread_[1], level6_, 6)),
                           static_cast<unsigned>(fb));
        return code555(static_cast<unsigned>(fr), static_cast<unsigned>(field(g, spread_[1], level5_, 5)),
                       static_cast<unsigned>(fb));
    }
    const int pr = pushed(r, t, spread_[0]), pg = pushed(g, t, spread_[1]), pb = pushed(b, t, spread_[2]);
    if (reserved_ && reserved_->takes(r, g, b))
        return reserved_->index();
    // A colour the table holds is shown as it is: pixel art in the palette's own colours
    // passes through unchanged, however close its neighbours in the table lie.
    const auto search = [this](int red, int green, int blue) {
        return cells_ ? search_->cells()(static_cast<std::uint32_t>(red) << 16 |
                                         static_cast<std::uint32_t>(green) << 8 | static_cast<std::uint32_t>(blue))
                      : (*search_)(red, green, blue);
    };
    const std::uint8_t nearest = search(r, g, b);
    const RgbQuad& own = searched_[nearest];
    if (own.red == r && own.green == g && own.blue == b)
        return tableIndex_[nearest];
    return tableIndex_[search(pr, pg, pb)];
}

void OrderedDither::convert(const std::uint8_t* bgr, std::int64_t x, std::int64_t y, std::int64_t count,
                            std::uint8_t* out, std::int64_t outColumn)
{
    const auto each = [&](auto put) {
        for (std::int64_t i = 0; i < count; ++i, bgr += 3)
            put(out, outColumn + i, codeOf(bgr[2], bgr[1], bgr[0], threshold(x + i, y)));
    };
    switch (bits_) {
    case 16: each(putCode<16>); break;
    case 8: each(putCode<8>); break;
    case 4: each(putCode<4>); break;
    default: each(putCode<1>); break;
    }
}

}  // namespace tessera
