/*
 * Converts composed strips to the output's pixel format through one RowQuantizer, writing into
 * buffers made once by the constructor and reused, so a returned strip lasts only until a later
 * quantize() overwrites it.
 */
#include "core/strip_quantizer.h"

namespace tessera {

StripQuantizer::StripQuantizer(const Bitmap& formatted, std::span<const RgbQuad> table, const StripPlan& plan,
                               bool dither, int errorLimit, std::size_t errorRowMemory)
    : rows_(formatted.pixelFormat, table, plan.outputWidth(), dither, errorLimit, errorRowMemory),
      segmentWidth_(plan.segmentWidth())
{
    const auto rows = static_cast<std::int32_t>(plan.stripRows());
    const std::int64_t width = plan.outputWidth();
    strip_.emplace(formatted, static_cast<std::int32_t>(segmentWidth_), rows);
    // The final segment's width, from 1 to segmentWidth_: 1000 columns in segments of 300 leave
    // 1000 - 999 / 300 * 300 = 100, while 900 leave 300 and need no second buffer.
    const std::int64_t last = width - (width - 1) / segmentWidth_ * segmentWidth_;
    if (last != segmentWidth_)
        lastSegment_.emplace(formatted, static_cast<std::int32_t>(last), rows);
}

const OutputStrip& StripQuantizer::quantize(const OutputStrip& composed, const Strip& strip)
{
    OutputStrip& target = strip.width() == segmentWidth_ ? *strip_ : *lastSegment_;
    const auto rows = static_cast<std::int32_t>(strip.rows());
    target.useRows(rows);
    const Bitmap& from = composed.bitmap();
    Bitmap& to = target.bitmap();
    for (std::int32_t y = rows; y-- > 0;)
        rows_.convert(from.row(y), strip.left, strip.width(), to.row(y), 0);
    return target;
}

}  // namespace tessera
