// The rows of a run-length output, encoded in file order as the strips complete them.
// Whole rows are encoded as they come; a row composed in pieces (column segments of a
// very wide row, or the bands of a row of more tiles than may stay open) waits in a
// scratch file until its last piece is there, so memory stays bounded either way.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/run_length_encoder.h"
#include "core/output_strip.h"
#include "core/strip_plan.h"
#include "files/scratch_file.h"

namespace tessera {

class RunLengthRows {
public:
    using Append = std::function<void(std::span<const std::uint8_t> codes)>;

    // `shape` is the whole output, at 8 or 4 bits.
    explicit RunLengthRows(const Bitmap& shape);

    // Takes the strip's rows; `append` gets the codes of every row this completes, the
    // rows in file order.
    void take(const Strip& strip, const OutputStrip& composed, const Append& append);

private:
    void encode(const std::uint8_t* row, std::int64_t y);
    void park(const Strip& strip, const Bitmap& rows);
    void encodeParked(std::int64_t top, std::int64_t bottom);

    RunLengthEncoder encoder_;
    const std::int64_t width_;
    const unsigned bitCount_;
    const std::uint64_t rowBytes_;
    std::optional<ScratchFile> parked_;  // the rows of the section composed in pieces
    std::int64_t parkedTop_ = 0;         // its first output row
    std::int64_t parkedSection_ = -1;
    std::vector<std::uint8_t> codes_, row_;
};

}  // namespace tessera
