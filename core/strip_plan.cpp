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
                     std::uint64_t stripBytes, std::size_t openInputs, unsigned bitCount)
    : inputs_(inputs),
      wrap_(wrap),
      fields_(fields),
      pixels_(static_cast<std::int64_t>(
          std::clamp<std::uint64_t>(stripBytes / kPlannedBytesPerPixel, kColumnAlignment, INT32_MAX))),
      openInputs_(std::max<std::size_t>(openInputs, 1)),
      bitCount_(bitCount)
{
}

std::int64_t StripPlan::segmentWidth(const Band& band) const
{
    return band.width() <= pixels_ ? band.width() : pixels_ / kColumnAlignment * kColumnAlignment;
}

std::int64_t StripPlan::stripRows(const Band& band) const
{
    // A strip never leaves its row of tiles, so a tile's height is the most it takes.
    return band.width() <= pixels_ ? std::clamp<std::int64_t>(pixels_ / band.width(), 1, fields_.tileHeight) : 1;
}

Strip StripPlan::first() const
{
    const std::int64_t lastTileTop = (fields_.outputHeight - 1) / fields_.tileHeight * fields_.tileHeight;
    const Band band = firstBand(lastTileTop);
    return make(lastTileTop, fields_.outputHeight, band, band.left);
}

std::optional<Strip> StripPlan::next(const Strip& strip) const
{
    const Band& band = strip.band;
    if (!strip.endsBandRow())
        return make(strip.tileTop, strip.bottom, band, strip.right);
    if (strip.top > strip.tileTop)
        return make(strip.tileTop, strip.top, band, band.left);
    const std::int64_t tileBottom = std::min(strip.tileTop + fields_.tileHeight, fields_.outputHeight);
    if (band.right < fields_.outputWidth) {
        // The row's inputs end where its last band's do.
        const std::size_t rowFirst = firstFailing(0, band.firstInput, [&](std::size_t i) {
            return cell(i).y < strip.tileTop;
        });
        const std::size_t rowEnd = firstFailing(band.endInput, inputs_, [&](std::size_t i) {
            return cell(i).y <= strip.tileTop;
        });
        const Band after = bandFrom(band.endInput, rowFirst, rowEnd);
        return make(strip.tileTop, tileBottom, after, after.left);
    }
    if (strip.tileTop > 0) {
        const std::int64_t tileTop = strip.tileTop - fields_.tileHeight;
        const Band above = firstBand(tileTop);
        return make(tileTop, strip.tileTop, above, above.left);
    }
    return std::nullopt;
}

Band StripPlan::firstBand(std::int64_t tileTop) const
{
    // Cells lie in display order, row after row and left to right in a row, so the
    // inputs of a row of tiles, of a band and of a segment are found by halving.
    const std::size_t rowFirst = firstFailing(0, inputs_, [&](std::size_t i) { return cell(i).y < tileTop; });
    const std::size_t rowEnd = firstFailing(rowFirst, inputs_, [&](std::size_t i) { return cell(i).y <= tileTop; });
    return bandFrom(rowFirst, rowFirst, rowEnd);
}

Band StripPlan::bandFrom(std::size_t firstInput, std::size_t rowFirst, std::size_t rowEnd) const
{
    if (rowEnd - rowFirst <= openInputs_)
        return {0, fields_.outputWidth, rowFirst, rowEnd};
    // The last tile border within the budget that starts on a byte; where there is
    // none (a budget of fewer tiles than a byte takes), the first one past it.
    const std::size_t limit = std::min(rowEnd, firstInput + openInputs_);
    std::size_t end = limit;
    while (end > firstInput + 1 && end < rowEnd && !startsOnAByte(end))
        --end;
    if (end < rowEnd && !startsOnAByte(end))
        for (end = limit + 1; end < rowEnd && !startsOnAByte(end);)
            ++end;
    const std::int64_t left = firstInput == rowFirst ? 0 : cell(firstInput).x;
    const std::int64_t right = end == rowEnd ? fields_.outputWidth : cell(end).x;
    return {left, right, firstInput, end};
}

bool StripPlan::startsOnAByte(std::size_t input) const
{
    return static_cast<std::uint64_t>(cell(input).x) * bitCount_ % 8 == 0;
}

Strip StripPlan::make(std::int64_t tileTop, std::int64_t bottom, const Band& band, std::int64_t left) const
{
    Strip s;
    s.tileTop = tileTop;
    s.bottom = bottom;
    s.top = std::max(tileTop, bottom - stripRows(band));
    s.left = left;
    s.right = std::min(left + segmentWidth(band), band.right);
    s.band = band;
    s.firstInput = firstFailing(band.firstInput, band.endInput,
                                [&](std::size_t i) { return left - cell(i).x >= fields_.tileWidth; });
    s.endInput = firstFailing(s.firstInput, band.endInput, [&](std::size_t i) { return cell(i).x < s.right; });
    return s;
}

}  // namespace tessera
