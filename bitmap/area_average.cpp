#include "bitmap/area_average.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "bitmap/errors.h"
#include "bitmap/output_bitmap.h"

namespace tessera {
namespace {

constexpr int kChannels = 3;  // blue, green, red; the fourth byte carries nothing

// A target pixel's sums reach 255 times the source area it covers, its weight
// (sourceWidth x sourceHeight units); a BMP holds at most 2^35 pixels, far below this.
constexpr std::uint64_t kMaxSourceArea = std::numeric_limits<std::uint64_t>::max() / 256;

static_assert(std::endian::native == std::endian::little, "the sums below read pixels in little-endian words");

// Adds blue, green and red of `count` pixels kPixelBytes apart to `sums`, eight
// pixels (kPixelBytes 64-bit words) at a time. The even and the odd bytes of each
// word of a group go into four 16-bit lanes of an accumulator of their own, which
// 256 groups of 255 cannot overflow; which channel a lane holds follows from its
// byte's place in the group. Pixels past the last whole group are added one by one.
template <int kPixelBytes>
void sumPixels(const std::uint8_t* p, std::int64_t count, std::uint64_t* sums)
{
    constexpr std::int64_t kGroupPixels = 8;
    constexpr std::int64_t kGroupsPerLaneFill = 256;
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
    for (std::int64_t groups = count / kGroupPixels; groups > 0;) {
        const std::int64_t n = std::min(groups, kGroupsPerLaneFill);
        std::uint64_t lanes[kPixelBytes][2] = {};
        for (std::int64_t g = 0; g < n; ++g, p += kGroupPixels * kPixelBytes)
            for (int k = 0; k < kPixelBytes; ++k) {
                std::uint64_t word;
                std::memcpy(&word, p + 8 * k, sizeof word);
                lanes[k][0] += word & kEvenBytes;
                lanes[k][1] += word >> 8 & kEvenBytes;
            }
        for (int k = 0; k < kPixelBytes; ++k)
            for (int odd = 0; odd < 2; ++odd)
                for (int lane = 0; lane < 4; ++lane) {
                    const int channel = (8 * k + 2 * lane + odd) % kPixelBytes;
                    if (channel < kChannels)
                        sums[channel] += lanes[k][odd] >> 16 * lane & 0xFFFF;
                }
        groups -= n;
    }
    for (std::int64_t i = 0; i < count % kGroupPixels; ++i, p += kPixelBytes)
        for (int c = 0; c < kChannels; ++c)
            sums[c] += p[c];
}

}  // namespace

AreaAverage::AreaAverage(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width,
                         std::int32_t height)
    : sourceWidth_(sourceWidth), sourceHeight_(sourceHeight), width_(width), height_(height)
{
    if (width < 1 || height < 1 || width > sourceWidth || height > sourceHeight ||
        static_cast<std::uint64_t>(sourceWidth) > kMaxSourceArea / static_cast<std::uint64_t>(sourceHeight))
        fail(Reason::OutputTooLarge);
    setPixelFormat(picture_, PixelFormat::Bit32);
    setWidth(picture_, width);
    setHeight(picture_, height);
    columnSums_.resize(static_cast<std::size_t>(width) * kChannels);
}

void AreaAverage::addPixels(std::int32_t y, std::int64_t x0, const std::uint8_t* pixels, std::int64_t count,
                            int pixelBytes)
{
    if (count <= 0)
        return;
    if (pixelBytes == 3)
        sumColumns<3>(x0, pixels, count);
    else
        sumColumns<4>(x0, pixels, count);
    // Source row y spans units [y * height_, (y + 1) * height_) and target row r spans
    // [r * sourceHeight_, (r + 1) * sourceHeight_): the row lies in one target row or
    // straddles two, never more, since no side grows.
    const std::int64_t top = y * height_;
    const std::int64_t bottom = top + height_;
    const auto row = static_cast<std::int32_t>(top / sourceHeight_);
    const std::int64_t boundary = (row + 1) * sourceHeight_;
    if (bottom <= boundary) {
        addToRow(row, static_cast<std::uint64_t>(height_), count);
    } else {
        addToRow(row, static_cast<std::uint64_t>(boundary - top), count);
        addToRow(row + 1, static_cast<std::uint64_t>(bottom - boundary), count);
    }
}

// Sums the piece across into the target columns it touches, each source pixel
// weighted by the units it shares with the column. Most source pixels lie wholly in
// one target column: they are summed plainly and weighted once per column.
template <int kPixelBytes>
void AreaAverage::sumColumns(std::int64_t x0, const std::uint8_t* pixels, std::int64_t count)
{
    const std::int64_t end = x0 + count;
    firstColumn_ = x0 * width_ / sourceWidth_;
    endColumn_ = (end * width_ - 1) / sourceWidth_ + 1;
    std::fill(columnSums_.begin() + firstColumn_ * kChannels, columnSums_.begin() + endColumn_ * kChannels, 0);
    const auto whole = static_cast<std::uint64_t>(width_);
    std::int64_t x = x0;
    std::int64_t column = firstColumn_;
    while (x < end) {
        const std::int64_t columnEnd = (column + 1) * sourceWidth_;  // in units
        const std::int64_t wholeEnd = std::min(end, columnEnd / width_);
        std::uint64_t plain[kChannels] = {};
        sumPixels<kPixelBytes>(pixels + (x - x0) * kPixelBytes, wholeEnd - x, plain);
        x = std::max(x, wholeEnd);
        std::uint64_t* sums = columnSums_.data() + column * kChannels;
        for (int c = 0; c < kChannels; ++c)
            sums[c] += plain[c] * whole;
        if (x == end)
            break;
        // Pixel x starts inside this column and ends in the next one.
        const auto inThis = static_cast<std::uint64_t>(columnEnd - x * width_);
        if (inThis > 0) {
            const std::uint8_t* p = pixels + (x - x0) * kPixelBytes;
            for (int c = 0; c < kChannels; ++c) {
                sums[c] += p[c] * inThis;
                sums[kChannels + c] += p[c] * (whole - inThis);
            }
            ++x;
        }
        ++column;
    }
}

void AreaAverage::addToRow(std::int32_t row, std::uint64_t weight, std::int64_t count)
{
    RowInMaking& target = rowInMaking(row);
    const auto from = static_cast<std::size_t>(firstColumn_ * kChannels);
    const auto to = static_cast<std::size_t>(endColumn_ * kChannels);
    for (std::size_t i = from; i < to; ++i)
        target.sums[i] += weight * columnSums_[i];
    target.area += weight * static_cast<std::uint64_t>(count);
    if (target.area == static_cast<std::uint64_t>(sourceHeight_ * sourceWidth_))
        finish(target);
}

AreaAverage::RowInMaking& AreaAverage::rowInMaking(std::int32_t row)
{
    RowInMaking* free = nullptr;
    for (auto& r : rows_) {
        if (r.row == row)
            return r;
        if (r.row < 0 && !free)
            free = &r;
    }
    if (!free)
        free = &rows_.emplace_back();
    free->row = row;
    free->area = 0;
    free->sums.assign(columnSums_.size(), 0);
    return *free;
}

// A target pixel's weights add up to its area in units squared: sourceWidth_ across
// times sourceHeight_ down. Rounded to the nearest level.
void AreaAverage::finish(RowInMaking& row)
{
    const auto area = static_cast<std::uint64_t>(sourceWidth_ * sourceHeight_);
    std::uint8_t* out = picture_.row(row.row);
    for (std::int64_t x = 0; x < width_; ++x) {
        for (int c = 0; c < kChannels; ++c)
            out[x * 4 + c] = static_cast<std::uint8_t>((row.sums[x * kChannels + c] + area / 2) / area);
        out[x * 4 + 3] = 0;
    }
    row.row = -1;
}

}  // namespace tessera
