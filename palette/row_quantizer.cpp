#include "palette/row_quantizer.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <stdexcept>
#include <type_traits>

#include "bitmap/bmp_format.h"
#include "bitmap/pixel_codes.h"
#include "palette/colour_run.h"
#include "palette/entry_by_colour.h"
#include "palette/few_nearest.h"
#include "palette/output_codes.h"

namespace tessera {
namespace {

int widen(int field, unsigned bits) { return widenField(static_cast<unsigned>(field), bits); }

// Each pixel's nearest entry, looked up once for a run of one colour. Its own function,
// with `find` (and the tables' addresses in it) held by value, as the stores to the row
// may alias anything.
template <typename Find>
[[gnu::noinline]] void mapRuns(Find find, const std::uint8_t* bgr, std::int64_t count, std::uint8_t* out)
{
    forEachRun(bgr, static_cast<std::size_t>(count), [&](std::uint32_t rgb, std::size_t first, std::size_t n) {
        const std::uint8_t index = find(rgb);
        if (n == 1)
            out[first] = index;
        else
            std::memset(out + first, index, n);
    });
}

}  // namespace

RowQuantizer::RowQuantizer(PixelFormat format, std::span<const RgbQuad> table, std::int64_t pictureWidth,
                           bool dither, int errorLimit, std::size_t errorRowMemory,
                           std::optional<std::uint8_t> reserved, bool tableHoldsEveryColour)
    : format_(format),
      bits_(bitsPerPixel(format)),
      table_(table.begin(), table.end()),
      width_(pictureWidth),
      limit_(std::clamp(errorLimit, 0, 255))
{
    for (std::size_t i = 0; i < codeOf_.size(); ++i)
        codeOf_[i] = static_cast<std::uint8_t>(i);
    if (bits_ <= 8) {
        if (table_.empty())
            throw std::logic_error("an indexed format needs a table");
        if (reserved) {
            // Every search looks in the table without the reserved entry.
            reserved_.emplace(table, *reserved);
            table_.assign(reserved_->searched().begin(), reserved_->searched().end());
            codeOf_ = reserved_->tableIndexOf();
        }
        if (tableHoldsEveryColour && bits_ == 8 && !dither && !reserved)
            byColour_.emplace(table_);
    } else if (bits_ == 16) {
        level5_ = nearestFieldLevels(5);
        level6_ = nearestFieldLevels(6);
    } else {
        throw std::logic_error("only formats of fewer colours than 24 bits are quantized");
    }
    if (dither)
        errorRow_.emplace(pictureWidth, errorRowMemory);
    if (table_.size() == 2)
        axis_ = {table_[1].red - table_[0].red, table_[1].green - table_[0].green, table_[1].blue - table_[0].blue};
}

IndexSearch& RowQuantizer::search()
{
    if (!search_)
        search_.emplace(table_, errorRow_ ? IndexSearch::Use::Diffused : IndexSearch::Use::Exact);
    return *search_;
}

std::uint8_t RowQuantizer::nearestOf(std::uint32_t rgb)
{
    return search()(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF));
}

RowQuantizer::Choice RowQuantizer::choose(int r, int g, int b)
{
    if (bits_ <= 8) {
        const std::uint8_t index = search()(r, g, b);
        const RgbQuad& q = table_[index];
        return {codeOf_[index], {q.red, q.green, q.blue}};
    }
    const int fr = level5_[static_cast<std::size_t>(r)], fb = level5_[static_cast<std::size_t>(b)];
    if (format_ == PixelFormat::Bit16) {
        const int fg = level6_[static_cast<std::size_t>(g)];
        return {code565(fr, fg, fb), {widen(fr, 5), widen(fg, 6), widen(fb, 5)}};
    }
    const int fg = level5_[static_cast<std::size_t>(g)];
    return {code555(fr, fg, fb), {widen(fr, 5), widen(fg, 5), widen(fb, 5)}};
}

void RowQuantizer::alongAxis(int* error) const
{
    const auto& d = *axis_;
    const int length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const int along = error[0] * d[0] + error[1] * d[1] + error[2] * d[2];
    for (int c = 0; c < 3; ++c)
        error[c] = length2 == 0 ? 0 : along * d[static_cast<std::size_t>(c)] / length2;
}

void RowQuantizer::convert(const std::uint8_t* bgr, std::int64_t x, std::int64_t count, std::uint8_t* out,
                           std::int64_t outColumn)
{
    if (errorRow_) {
        diffuse(bgr, x, count, out, outColumn);
        return;
    }
    // The usual case, a picture's own table at 8 bits: the cell lookup straight into the
    // row, with nothing chosen per pixel.
    if (bits_ == 8 && !reserved_ && (byColour_ || search().kind() == IndexSearch::Kind::Cells)) {
        // A segment the same as the last one (pixel art drawn at a scale repeats its
        // rows) gets the same indices, copied.
        std::uint8_t* indices = out + outColumn;
        const auto bytes = static_cast<std::size_t>(count) * 3;
        if (bytes == lastPixels_.size() && std::memcmp(bgr, lastPixels_.data(), bytes) == 0) {
            std::memcpy(indices, lastIndices_.data(), lastIndices_.size());
            return;
        }
        if (byColour_)
            mapRuns([byColour = &*byColour_, this](std::uint32_t rgb) {
                const int entry = (*byColour)(rgb);
                return entry != EntryByColour::kNone ? static_cast<std::uint8_t>(entry) : nearestOf(rgb);
            }, bgr, count, indices);
        else
            mapRuns([cells = &search().cells()](std::uint32_t rgb) { return (*cells)(rgb); }, bgr, count, indices);
        lastPixels_.clear();
        lastIndices_.clear();
        if (bytes <= kRepeatBytes) {
            lastPixels_.assign(bgr, bgr + bytes);
            lastIndices_.assign(indices, indices + count);
        }
        return;
    }
    const auto put = bits_ == 16 ? putCode<16> : bits_ == 8 ? putCode<8> : bits_ == 4 ? putCode<4> : putCode<1>;
    for (std::int64_t i = 0; i < count; ++i, bgr += 3)
        put(out, outColumn + i,
            reserved_ && reserved_->takes(bgr[2], bgr[1], bgr[0]) ? reserved_->index()
                                                                  : choose(bgr[2], bgr[1], bgr[0]).code);
}

void RowQuantizer::diffuse(const std::uint8_t* bgr, std::int64_t x, std::int64_t count, std::uint8_t* out,
                           std::int64_t outColumn)
{
    // The loop is made once per depth and search, so that nothing but the search itself
    // stands between one pixel and the next.
    // The tables' addresses are held by value: the row's bytes, stored between one
    // pixel and the next, may alias anything, and members would be loaded again.
    const auto indexed = [this](auto search) {
        return [table = table_.data(), codes = codeOf_.data(), search](int r, int g, int b) {
            const std::uint8_t index = search(r, g, b);
            const RgbQuad& q = table[index];
            return Choice{codes[index], {q.red, q.green, q.blue}};
        };
    };
    const auto run = [&](auto bits, auto pick) {
        diffuseWith<decltype(bits)::value>(bgr, x, count, out, outColumn, pick);
    };
    using B1 = std::integral_constant<unsigned, 1>;
    using B4 = std::integral_constant<unsigned, 4>;
    using B8 = std::integral_constant<unsigned, 8>;
    using B16 = std::integral_constant<unsigned, 16>;
    if (bits_ == 16) {
        const auto& l5 = level5_;
        const auto& l6 = level6_;
        if (format_ == PixelFormat::Bit16)
            run(B16{}, [&](int r, int g, int b) {
                const int fr = l5[static_cast<std::size_t>(r)], fg = l6[static_cast<std::size_t>(g)],
                          fb = l5[static_cast<std::size_t>(b)];
                return Choice{code565(fr, fg, fb), {widen(fr, 5), widen(fg, 6), widen(fb, 5)}};
            });
        else
            run(B16{}, [&](int r, int g, int b) {
                const int fr = l5[static_cast<std::size_t>(r)], fg = l5[static_cast<std::size_t>(g)],
                          fb = l5[static_cast<std::size_t>(b)];
                return Choice{code555(fr, fg, fb), {widen(fr, 5), widen(fg, 5), widen(fb, 5)}};
            });
        return;
    }
    IndexSearch& s = search();
    const auto search = [&](auto bits) {
        switch (s.kind()) {
        case IndexSearch::Kind::FewEntries:
            // A table of two (1 bit) compares two entries, not sixteen.
            if (table_.size() <= 2)
                run(bits, indexed([&s](int r, int g, int b) { return s.fewEntries<2>(r, g, b); }));
            else
                run(bits, indexed([few = FewNearest(table_)](int r, int g, int b) { return few(r, g, b); }));
            break;
        case IndexSearch::Kind::CubeAndGreys: {
            const CubeAndGreyIndex& index = s.cubeAndGreys();
            run(bits, indexed([&index](int r, int g, int b) {
                    return index(static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
                }));
            break;
        }
        case IndexSearch::Kind::CoarseCells: {
            if (!coarse_)
                coarse_.emplace(table_);
            run(bits, indexed([coarse = coarse_->lookup()](int r, int g, int b) { return coarse(r, g, b); }));
            break;
        }
        default: run(bits, indexed([&s](int r, int g, int b) { return s(r, g, b); })); break;
        }
    };
    if (bits_ == 8)
        search(B8{});
    else if (bits_ == 4)
        search(B4{});
    else
        search(B1{});
}

void RowQuantizer::passOver(std::int64_t x, std::int64_t count)
{
    if (errorRow_)
        diffuseWith<8, Choice (*)(int, int, int), false>(nullptr, x, count, nullptr, 0,
                                                          [](int, int, int) { return Choice{}; });
}

namespace {

// What a row segment hands on to the next, per channel: what the next row's column left
// of the next pixel has received (`left`), and the last pixel's error (`last`), of which
// that column gets 1/16 and the next pixel 7/16.
struct Carry {
    std::array<int, 3> left, last;
};

// The segment's pixels, with everything that does not change from pixel to pixel fixed
// at compile time (the depth, whether a reserved entry or a table of two is in play,
// whether pixels are passed over), so that the loop holds nothing but the arithmetic
// and the search, and its state stays in registers.
template <unsigned Bits, bool Picture, bool Reserved, bool OnAxis, typename Pick, typename Axis>
[[gnu::always_inline]] inline void diffusePixels(const std::uint8_t* bgr, std::int64_t count, std::uint8_t* out,
                                                 std::int64_t outColumn, std::int16_t* w, Carry& carry, int limit,
                                                 const ReservedEntry* reserved, Pick pick, Axis alongAxis)
{
    int left0 = carry.left[0], left1 = carry.left[1], left2 = carry.left[2];
    int last0 = carry.last[0], last1 = carry.last[1], last2 = carry.last[2];
    for (std::int64_t i = 0; i < count; ++i) {
        std::int16_t* here = w + 3 * (i + 1);
        // Passed over, there are no pixels to read.
        const std::uint8_t* pixel = Picture ? bgr + 3 * i : nullptr;
        bool outside = !Picture;
        if constexpr (Picture && Reserved) {
            if (reserved->takes(pixel[2], pixel[1], pixel[0])) {
                putCode<Bits>(out, outColumn + i, reserved->index());
                outside = true;
            }
        }
        if (outside) {
            // A pixel of the reserved colour (a transparent one) is not part of the
            // picture, nor is one passed over: what it received is dropped, and it
            // passes nothing on.
            here[-3] = static_cast<std::int16_t>(left0);
            here[-2] = static_cast<std::int16_t>(left1);
            here[-1] = static_cast<std::int16_t>(left2);
            left0 = last0, left1 = last1, left2 = last2;
            last0 = last1 = last2 = 0;
            continue;
        }
        if constexpr (Picture) {
            // Arithmetic shift: rounds halves up, the same way for every pixel.
            const auto wanted = [limit](int value, int received, int last) {
                return std::clamp(value + std::clamp((received + 7 * last + 8) >> 4, -limit, limit), 0, 255);
            };
            const int r = wanted(pixel[2], here[0], last0), g = wanted(pixel[1], here[1], last1),
                      b = wanted(pixel[0], here[2], last2);
            const auto choice = pick(r, g, b);
            putCode<Bits>(out, outColumn + i, choice.code);
            int error[3] = {r - choice.rgb[0], g - choice.rgb[1], b - choice.rgb[2]};
            if constexpr (OnAxis)
                alongAxis(error);
            here[-3] = static_cast<std::int16_t>(left0 + 3 * error[0]);
            here[-2] = static_cast<std::int16_t>(left1 + 3 * error[1]);
            here[-1] = static_cast<std::int16_t>(left2 + 3 * error[2]);
            left0 = last0 + 5 * error[0], left1 = last1 + 5 * error[1], left2 = last2 + 5 * error[2];
            last0 = error[0], last1 = error[1], last2 = error[2];
        }
    }
    carry.left = {left0, left1, left2};
    carry.last = {last0, last1, last2};
}

}  // namespace

template <unsigned Bits, typename Pick, bool Picture>
void RowQuantizer::diffuseWith(const std::uint8_t* bgr, std::int64_t x, std::int64_t count, std::uint8_t* out,
                               std::int64_t outColumn, Pick pick)
{
    if (x != nextX_ || count <= 0 || x + count > width_)
        throw std::logic_error("error diffusion takes each row's segments from left to right");
    if (x == 0)
        pendingLeft_ = pendingHere_ = {};
    // window_[0] is column x - 1, whose next-row error is settled by this segment's first pixel.
    window_.resize(static_cast<std::size_t>(count + 1) * 3);
    std::int16_t* w = window_.data();
    errorRow_->load(x, static_cast<std::size_t>(count), w + 3);
    Carry carry{pendingLeft_, pendingHere_};
    const int limit = limit_;
    const ReservedEntry* reserved = reserved_ ? &*reserved_ : nullptr;
    const auto axis = [this](int* error) { alongAxis(error); };
    if (!Picture)
        diffusePixels<Bits, false, false, false>(bgr, count, out, outColumn, w, carry, limit, reserved, pick, axis);
    else if (reserved)
        diffusePixels<Bits, Picture, true, false>(bgr, count, out, outColumn, w, carry, limit, reserved, pick, axis);
    else if (axis_)
        diffusePixels<Bits, Picture, false, true>(bgr, count, out, outColumn, w, carry, limit, reserved, pick, axis);
    else
        diffusePixels<Bits, Picture, false, false>(bgr, count, out, outColumn, w, carry, limit, reserved, pick, axis);
    pendingLeft_ = carry.left;
    pendingHere_ = carry.last;
    nextX_ = x + count;
    const bool rowEnds = nextX_ == width_;
    if (rowEnds) {
        // The last column's share is settled; what would go past the edge is dropped.
        for (std::size_t c = 0; c < 3; ++c)
            w[3 * static_cast<std::size_t>(count) + c] = static_cast<std::int16_t>(pendingLeft_[c]);
        nextX_ = 0;
    }
    // The column left of a row's first pixel does not exist.
    const std::int64_t from = x == 0 ? 1 : 0;
    const std::int64_t to = rowEnds ? count + 1 : count;
    errorRow_->store(x - 1 + from, static_cast<std::size_t>(to - from), w + 3 * from);
}

}  // namespace tessera
