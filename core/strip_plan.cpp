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

StripPlan::StripPlan(const SheetLayout& layout, std::uint64_t stripBytes, std::size_t openInputs,
                     unsigned bitCount)
    : layout_(layout),
      inputs_(layout.count()),
      tallestSection_(std::max({layout.tileHeight(), layout.margin(), layout.spacing(), std::int64_t{1}})),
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
    // A strip never leaves its row of tiles (or gap), so the tallest of them is the
    // most it takes.
    return band.width() <= pixels_ ? std::clamp<std::int64_t>(pixels_ / band.width(), 1, tallestSection_) : 1;
}

std::int64_t StripPlan::sectionTop(std::int64_t section) const
{
    if (section % 2 == 1)
        return layout_.rowTop(section / 2);
    return section == 0 ? 0 : layout_.rowTop(section / 2 - 1) + layout_.tileHeight();
}

std::int64_t StripPlan::sectionBottom(std::int64_t section) const
{
    if (section % 2 == 1)
        return layout_.rowTop(section / 2) + layout_.tileHeight();
    return section / 2 == layout_.rows() ? outputHeight() : layout_.rowTop(section / 2);
}

std::optional<Strip> StripPlan::firstOf(std::int64_t section) const
{
    // Gaps of no rows are passed over.
    for (; section >= 0; --section) {
        const std::int64_t top = sectionTop(section), bottom = sectionBottom(section);
        if (top >= bottom)
            continue;
        if (section % 2 == 1) {
            const Band band = firstBand(top);
            return make(section, top, bottom, band, band.left);
        }
        // A gap shows no input: its band is the whole width, its inputs an empty range.
        const std::size_t at = firstFailing(0, inputs_, [&](std::size_t i) { return cell(i).y < top; });
        return make(section, top, bottom, {0, outputWidth(), at, at}, 0);
    }
    return std::nullopt;
}

Strip StripPlan::first() const
{
    return *firstOf(2 * layout_.rows());
}

std::optional<Strip> StripPlan::next(const Strip& strip) const
{
    const Band& band = strip.band;
    if (!strip.endsBandRow())
        return make(strip.section, strip.tileTop, strip.bottom, band, strip.right);
    if (strip.top > strip.tileTop)
        return make(strip.section, strip.tileTop, strip.top, band, band.left);
    if (band.right < outputWidth()) {
        // The row's inputs end where its last band's do.
        const std::size_t rowFirst = firstFailing(0, band.firstInput, [&](std::size_t i) {
            return cell(i).y < strip.tileTop;
        });
        const std::size_t rowEnd = firstFailing(band.endInput, inputs_, [&](std::size_t i) {
            return cell(i).y <= strip.tileTop;
        });
        const Band after = bandFrom(band.endInput, rowFirst, rowEnd);
        return make(strip.section, strip.tileTop, sectionBottom(strip.section), after, after.left);
    }
    return firstOf(strip.section - 1);
}

Strip StripPlan::firstRowAcross(const Strip& last) const
{
    const std::int64_t bottom = std::min(last.tileTop + tileHeight(), outputHeight());
    return rowAcross(last, bottom - 1, 0);
}

std::optional<Strip> StripPlan::nextRowAcross(const Strip& row) const
{
    if (row.right < outputWidth())
        return rowAcross(row, row.top, row.right);
    if (row.top > row.tileTop)
        return rowAcross(row, row.top - 1, 0);
    return std::nullopt;
}

Strip StripPlan::rowAcross(const Strip& strip, std::int64_t y, std::int64_t left) const
{
    const Band& band = strip.band;
    const Band whole{0, outputWidth(), band.firstInput, band.endInput};
    Strip s = make(strip.section, strip.tileTop, y + 1, whole, left);
    s.top = y;
    return s;
}

void StripPlan::gaps(const Strip& strip, std::vector<std::pair<std::int64_t, std::int64_t>>& out) const
{
    out.clear();
    if (strip.section % 2 == 0) {
        out.emplace_back(0, strip.width());
        return;
    }
    const std::size_t rowFirst = firstFailing(0, inputs_, [&](std::size_t i) { return cell(i).y < strip.tileTop; });
    const std::size_t rowEnd =
        firstFailing(rowFirst, inputs_, [&](std::size_t i) { return cell(i).y <= strip.tileTop; });
    const std::size_t first =
        firstFailing(rowFirst, rowEnd, [&](std::size_t i) { return strip.left - cell(i).x >= tileWidth(); });
    std::int64_t covered = strip.left;
    for (std::size_t i = first; i < rowEnd && cell(i).x < strip.right; ++i) {
        if (cell(i).x > covered)
            out.emplace_back(covered - strip.left, cell(i).x - strip.left);
        covered = cell(i).x + tileWidth();
    }
    if (covered < strip.right)
        out.emplace_back(covered - strip.left, strip.width());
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
        return {0, outputWidth(), rowFirst, rowEnd};
    // The last tile border within the budget that starts on a byte, so that the bands'
    // rows are bytes of their own; where there is none (a budget of fewer tiles than a
    // byte takes), the budget's last one: the file then shares a byte between two bands.
    const std::size_t limit = std::min(rowEnd, firstInput + openInputs_);
    std::size_t end = limit;
    while (end > firstInput + 1 && end < rowEnd && !startsOnAByte(end))
        --end;
    if (end < rowEnd && !startsOnAByte(end))
        end = limit;
    const std::int64_t left = firstInput == rowFirst ? 0 : cell(firstInput).x;
    const std::int64_t right = end == rowEnd ? outputWidth() : cell(end).x;
    return {left, right, firstInput, end};
}

bool StripPlan::startsOnAByte(std::size_t input) const
{
    return static_cast<std::uint64_t>(cell(input).x) * bitCount_ % 8 == 0;
}

Strip StripPlan::make(std::int64_t section, std::int64_t tileTop, std::int64_t bottom, const Band& band,
                      std::int64_t left) const
{
    Strip s;
    s.section = section;
    s.tileTop = tileTop;
    s.bottom = bottom;
    s.top = std::max(tileTop, bottom - stripRows(band));
    s.left = left;
    s.right = std::min(left + segmentWidth(band), band.right);
    s.band = band;
    s.firstInput = firstFailing(band.firstInput, band.endInput,
                                [&](std::size_t i) { return left - cell(i).x >= tileWidth(); });
    s.endInput = firstFailing(s.firstInput, band.endInput, [&](std::size_t i) { return cell(i).x < s.right; });
    return s;
}

}  // namespace tessera
