#include "core/strip_plan.h"

#include <algorithm>

namespace tessera {

namespace {

// Every strip is planned as if the output took 4 bytes a pixel, its widest, so that
// neither the strip nor the input rows read for one of its tiles pass the budget.
constexpr std::uint64_t kPlannedBytesPerPixel = 4;

// The first index of [first, end) where `holds` turns false, for a condition that
// holds up to some index and not after it.
template <class Condition>
std::size_t firstFailing(std::size_t first, std::size_t end, Condition holds)
{
    while (first < end) {
        const std::size_t middle = first + (end - first) / 2;
        if (holds(middle))
            first = middle + 1;
        else
            end = middle;
    }
    return first;
}

}  // namespace

StripPlan::StripPlan(std::size_t inputs, const WrapSettings& wrap, const LayoutFields& fields,
                     std::uint64_t stripBytes)
    : inputs_(inputs), wrap_(wrap), fields_(fields)
{
    const auto pixels = static_cast<std::int64_t>(
        std::clamp<std::uint64_t>(stripBytes / kPlannedBytesPerPixel, kColumnAlignment, INT32_MAX));
    if (fields_.outputWidth <= pixels) {
        segmentWidth_ = fields_.outputWidth;
        stripRows_ = std::clamp<std::int64_t>(pixels / fields_.outputWidth, 1, fields_.outputHeight);
    } else {
        segmentWidth_ = pixels / kColumnAlignment * kColumnAlignment;
        stripRows_ = 1;
    }
}

Strip StripPlan::first() const
{
    const std::int64_t lastTileTop = (fields_.outputHeight - 1) / fields_.tileHeight * fields_.tileHeight;
    return make(lastTileTop, fields_.outputHeight, 0);
}

std::optional<Strip> StripPlan::next(const Strip& strip) const
{
    if (!strip.endsRowOfStrips(fields_.outputWidth))
        return make(strip.tileTop, strip.bottom, strip.right);
    if (strip.top > strip.tileTop)
        return make(strip.tileTop, strip.top, 0);
    if (strip.tileTop > 0)
        return make(strip.tileTop - fields_.tileHeight, strip.tileTop, 0);
    return std::nullopt;
}

Strip StripPlan::make(std::int64_t tileTop, std::int64_t bottom, std::int64_t left) const
{
    Strip s;
    s.tileTop = tileTop;
    s.bottom = bottom;
    s.top = std::max(tileTop, bottom - stripRows_);
    s.left = left;
    s.right = std::min(left + segmentWidth_, fields_.outputWidth);
    // Cells lie in display order, row after row and left to right in a row, so the
    // inputs of a row of tiles and of a segment of it are found by halving.
    s.rowFirstInput = firstFailing(0, inputs_, [&](std::size_t i) { return cell(i).y < tileTop; });
    s.rowEndInput = firstFailing(s.rowFirstInput, inputs_, [&](std::size_t i) { return cell(i).y <= tileTop; });
    s.firstInput = firstFailing(s.rowFirstInput, s.rowEndInput,
                                [&](std::size_t i) { return left - cell(i).x >= fields_.tileWidth; });
    s.endInput = firstFailing(s.firstInput, s.rowEndInput, [&](std::size_t i) { return cell(i).x < s.right; });
    return s;
}

}  // namespace tessera
