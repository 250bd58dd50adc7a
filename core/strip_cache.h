// The strips a join composes in, kept for reuse: a band has strips of at most two
// widths, its segments and its last one, and the bands of a row mostly have the same.
#pragma once

#include <vector>

#include "bitmap/bitmap.h"
#include "core/join_fill.h"
#include "core/output_strip.h"
#include "core/strip_plan.h"

namespace tessera {

class StripCache {
public:
    // Strips in the format of `formatted`, as high as `plan` makes them, of `fill`. The
    // bitmap and the plan outlive the cache.
    StripCache(const Bitmap& formatted, const StripPlan& plan, const JoinFill& fill)
        : formatted_(formatted), plan_(plan), fill_(fill)
    {
    }
    // A strip that holds `strip`: one kept, or a new one in place of the oldest.
    OutputStrip& forStrip(const Strip& strip);

private:
    const Bitmap& formatted_;
    const StripPlan& plan_;
    const JoinFill fill_;
    std::vector<OutputStrip> made_;  // of the shapes last used
};

}  // namespace tessera
