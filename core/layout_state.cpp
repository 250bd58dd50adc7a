#include "core/layout_state.h"

#include <cinttypes>
#include <cstdio>
#include <limits>
#include <string>

namespace tessera {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Products of counts and tile sizes saturate rather than wrap: a size that does
// not fit is refused by the join as too large, never turned into a small one.
std::int64_t saturatingProduct(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : kMax;
    return product;
}

std::int64_t toInt64(std::size_t n)
{
    return n > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(n);
}

bool wraps(const WrapSettings& wrap) { return wrap.enabled && wrap.count >= 1; }

}  // namespace

ViewState RefreshState(const ImageList& list, const WrapSettings& wrap, LayoutFields& fields)
{
    ViewState view;
    const std::size_t count = list.count();

    // Move buttons: exactly one selected entry, with a neighbour in that direction.
    if (list.selectedCount() == 1) {
        const std::size_t i = *list.firstSelected();
        view.upEnabled = i != 0;
        view.downEnabled = i != count - 1;
    }
    view.deleteEnabled = list.selectedCount() != 0;
    view.clearEnabled = count != 0;
    view.wrapCountEnabled = wrap.enabled;
    view.panel2 = std::to_string(count);

    // Every entry is compared with the first, which alone defines the tile size.
    bool mixed = false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto width = parseLong(list.entry(i).width);
        const auto height = parseLong(list.entry(i).height);
        if (i == 0) {
            fields.tileWidth = width;
            fields.tileHeight = height;
        } else if (width != fields.tileWidth || height != fields.tileHeight) {
            mixed = true;
        }
    }

    // A mixed or empty list keeps the last output size: the join is disabled then.
    if (!mixed && count != 0) {
        const std::int64_t n = toInt64(count);
        const std::int64_t w = wrap.count;
        if (wraps(wrap) && w < n) {
            fields.outputWidth = saturatingProduct(w, fields.tileWidth);
            fields.outputHeight = saturatingProduct((n - 1) / w + 1, fields.tileHeight);
        } else {
            fields.outputWidth = saturatingProduct(n, fields.tileWidth);
            fields.outputHeight = fields.tileHeight;
        }
        char text[64];
        std::snprintf(text, sizeof text, "w=%5" PRId64 ", h=%5" PRId64, fields.outputWidth, fields.outputHeight);
        view.panel4 = text;
    }

    view.runEnabled = count != 0 && !mixed;

    if (count == 0)
        view.panel0 = status::kLoadImages;
    if (mixed)
        view.panel0 = status::kMixedSizes;
    return view;
}

CellOrigin cellOrigin(std::size_t index, const WrapSettings& wrap, const LayoutFields& fields)
{
    const std::int64_t i = toInt64(index);
    if (wraps(wrap)) {
        const std::int64_t w = wrap.count;
        return {saturatingProduct(i % w, fields.tileWidth), saturatingProduct(i / w, fields.tileHeight)};
    }
    return {saturatingProduct(i, fields.tileWidth), 0};
}

}  // namespace tessera
