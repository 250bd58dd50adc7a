// The join's strips, composed at 24 bits, turned into an output format of fewer
// colours by a RowQuantizer: rows handed over in file order (the strip's bottom row
// first), each strip's segment at its place in the row, so that error diffusion sees
// the picture in one order whatever its strips.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bitmap/bitmap.h"
#include "core/output_strip.h"
#include "core/row_quantizer.h"
#include "core/strip_plan.h"

namespace tessera {

class StripQuantizer {
public:
    // `formatted` is the empty output bitmap with its format set; `plan` gives the
    // strips' sizes; the rest is the RowQuantizer's. Raises EOutOfResources as the
    // output strip does.
    StripQuantizer(const Bitmap& formatted, std::span<const RgbQuad> table, const StripPlan& plan, bool dither,
                   int errorLimit, std::size_t errorRowMemory);

    // The strip `composed` (24 bits, as many rows as `strip`) in the output's format.
    const OutputStrip& quantize(const OutputStrip& composed, const Strip& strip);

    // The strip the widest segments are written from, for sizing the writer's buffer.
    const OutputStrip& widest() const { return *strip_; }

private:
    RowQuantizer rows_;
    std::int64_t segmentWidth_;
    std::optional<OutputStrip> strip_, lastSegment_;
};

}  // namespace tessera
