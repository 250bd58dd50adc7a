#include "core/colour_pass.h"

#include <cstring>

#include "bitmap/output_bitmap.h"
#include "palette/adaptive_palette.h"

namespace tessera {
namespace {

// Below 24 bits, with a table chosen for the picture, a reserved entry or dithering.
bool quantizes(const JoinRequest& request, const Bitmap& formatted)
{
    const unsigned bits = bitsPerPixel(formatted.pixelFormat);
    if (bits == 0 || bits >= 24 || request.palette == PaletteChoice::Kept)
        return false;
    // A given table without a reserved entry is the copy's own nearest entry, as a
    // fixed one is.
    const bool ownSearch = request.palette == PaletteChoice::Adaptive ||
                           (request.palette == PaletteChoice::Given && request.reservedEntry);
    return request.dither || (ownSearch && bits <= 8);
}

Bitmap formatComposedIn(const Bitmap& formatted, bool quantized)
{
    if (!quantized)
        return formatted;
    Bitmap b;
    setPixelFormat(b, PixelFormat::Bit24);
    return b;
}

}  // namespace

ColourPass::ColourPass(const JoinRequest& request, const Bitmap& formatted, const StripPlan& plan,
                       StripCache& composing)
    : request_(request),
      formatted_(formatted),
      plan_(plan),
      quantized_(quantizes(request, formatted)),
      countsColours_(quantized_ && request.palette == PaletteChoice::Adaptive &&
                     bitsPerPixel(formatted.pixelFormat) <= 8),
      composed_(formatComposedIn(formatted, quantized_)),
      composing_(composing),
      quantizedStrips_(formatted_, plan_, request.fill)
{
}

bool ColourPass::mayDither(const JoinRequest& request, const Bitmap& formatted)
{
    return quantizes(request, formatted) && request.dither;
}

TableLength ColourPass::tableLength() const
{
    return countsColours_ || request_.palette == PaletteChoice::Given || request_.palette == PaletteChoice::Kept
               ? TableLength::AsGiven
               : TableLength::Full;
}

void ColourPass::startCount(bool keptStrips)
{
    census_.emplace();
    keptStrips_ = keptStrips;
}

void ColourPass::finishCount(Bitmap& shape, WorkerThreads& pool)
{
    const std::size_t entries = adaptivePaletteSize(formatted_.pixelFormat);
    const ForEachIndex forEach = [&pool](std::size_t count, const std::function<void(std::size_t)>& item) {
        pool.forEachUntilFailure(count, [&item](std::size_t index, unsigned) { item(index); });
    };
    shape.colourTable = chooseAdaptivePalette(*census_, entries, request_.dither ? PaletteUse::Dithered : PaletteUse::Plain,
                                              pool.threads() > 1 ? forEach : ForEachIndex{});
}

void ColourPass::start(const Bitmap& shape, StripFile& file)
{
    file_ = &file;
    // A table chosen to hold every colour leaves no error to diffuse: the pixels are
    // written as they are, found by the exact search.
    const bool everyColour = census_ && fitsExactly(*census_, adaptivePaletteSize(formatted_.pixelFormat));
    dither_ = quantized_ && request_.dither && !everyColour;
    census_.reset();
    const auto reserved = shape.colourTable.empty() ? std::nullopt : request_.reservedEntry;
    if (quantized_ && dither_ && request_.orderedDither)
        ordered_.emplace(formatted_.pixelFormat, shape.colourTable, reserved);
    else if (quantized_)
        quantizer_.emplace(formatted_.pixelFormat, shape.colourTable, plan_.outputWidth(), dither_,
                           countsColours_ ? RowQuantizer::kAdaptiveErrorLimit : RowQuantizer::kNoErrorLimit,
                           request_.limits.errorRowBytes, reserved, everyColour);
}

void ColourPass::take(const Strip& strip, const OutputStrip& composed)
{
    if (census_) {
        const Bitmap& b = composed.bitmap();
        std::vector<bool>* repeats = keptStrips_ ? &repeatsAbove_.emplace_back(static_cast<std::size_t>(b.height)) : nullptr;
        for (std::int32_t y = 0; y < b.height; ++y)
            if (census_->addBgr(b.row(y), static_cast<std::size_t>(b.width)) && repeats && y > 0)
                (*repeats)[static_cast<std::size_t>(y)] = true;
        return;
    }
    if (!quantized_) {
        file_->write(strip, composed);
        return;
    }
    // Error diffusion takes the rows whole, in file order; the ordered dither any part
    // of them in any order.
    const bool banded = strip.band.left > 0 || strip.band.right < plan_.outputWidth();
    if (!dither_ || !quantizer_ || !banded) {
        file_->write(strip, quantize(strip, composed));
        return;
    }
    park(strip, composed);
    if (strip.endsBand() && strip.band.right == plan_.outputWidth())
        unpark(strip);
}

void ColourPass::park(const Strip& strip, const OutputStrip& composed)
{
    const auto width = static_cast<std::uint64_t>(plan_.outputWidth());
    if (!parked_)
        parked_.emplace(width * static_cast<std::uint64_t>(plan_.tileHeight()) * 3);
    const Bitmap& b = composed.bitmap();
    for (std::int32_t y = 0; y < b.height; ++y) {
        const auto row = static_cast<std::uint64_t>(strip.top + y - strip.tileTop);
        parked_->write((row * width + static_cast<std::uint64_t>(strip.left)) * 3, b.row(y),
                       static_cast<std::size_t>(b.width) * 3);
    }
}

// The parked row of tiles, a row segment at a time, the bottom row first.
void ColourPass::unpark(const Strip& last)
{
    const auto width = static_cast<std::uint64_t>(plan_.outputWidth());
    for (std::optional<Strip> row = plan_.firstRowAcross(last); row; row = plan_.nextRowAcross(*row)) {
        OutputStrip& composed = composing_.forStrip(*row);
        composed.useRows(1);
        parked_->read((static_cast<std::uint64_t>(row->top - row->tileTop) * width +
                       static_cast<std::uint64_t>(row->left)) * 3,
                      composed.bitmap().row(0), static_cast<std::size_t>(row->width()) * 3);
        file_->write(*row, quantize(*row, composed));
    }
}

// The strip's rows handed to the quantizer in file order, the bottom row first.
const OutputStrip& ColourPass::quantize(const Strip& strip, const OutputStrip& composed)
{
    OutputStrip& target = quantizedStrips_.forStrip(strip);
    const auto rows = static_cast<std::int32_t>(strip.rows());
    target.useRows(rows);
    const Bitmap& from = composed.bitmap();
    Bitmap& to = target.bitmap();
    // An entry given for the fill is the fill exactly, whatever the quantizer would make
    // of its colour; and, like a pixel of a reserved entry, no part of the picture to
    // diffuse error through, whatever colour it is composed in.
    fillSpans_.clear();
    if (request_.fill.index)
        plan_.gaps(strip, fillSpans_);
    // Without diffusion or a pattern a row's indices are its pixels' alone: a kept row
    // the census found the same as the one above (converted just before it, file order
    // being bottom-up) takes that row's indices, and is not read again.
    const std::vector<bool>* repeats = nullptr;
    if (keptStrips_ && stripsQuantized_ < repeatsAbove_.size() && !dither_ && !ordered_ &&
        repeatsAbove_[stripsQuantized_].size() == static_cast<std::size_t>(rows))
        repeats = &repeatsAbove_[stripsQuantized_];
    ++stripsQuantized_;
    for (std::int32_t y = rows; y-- > 0;) {
        if (repeats && y + 1 < rows && (*repeats)[static_cast<std::size_t>(y) + 1]) {
            std::memcpy(to.row(y), to.row(y + 1), to.rowBytes);
            continue;
        }
        if (ordered_) {
            ordered_->convert(from.row(y), strip.left, strip.top + y, strip.width(), to.row(y), 0);
            continue;
        }
        std::int64_t x = 0;
        const auto convertTo = [&](std::int64_t end) {
            if (end > x)
                quantizer_->convert(from.row(y) + 3 * x, strip.left + x, end - x, to.row(y), x);
        };
        for (const auto& [x0, x1] : fillSpans_) {
            convertTo(x0);
            quantizer_->passOver(strip.left + x0, x1 - x0);
            x = x1;
        }
        convertTo(strip.width());
    }
    for (const auto& [x0, x1] : fillSpans_)
        target.fill(x0, x1);
    return target;
}

}  // namespace tessera
