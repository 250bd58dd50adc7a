// Files whose headers sit at or just past a limit of the format or of the reader, each
// with the verdict every reader of it must give: shared by the tests that read, probe
// and join them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/bmp_reader.h"
#include "tests/testkit/failure.h"

namespace tessera::testkit {

struct LimitHeader {
    std::string name;
    std::vector<std::uint8_t> bytes;    // the whole file
    std::optional<BitmapHeader> read;   // the picture it holds, or none when refused
    Failure failure;                    // what refuses it (kNoFailure when it is read)
    std::uint64_t rasterBytes = 0;      // of a whole read (0 when refused)
};

// Sizes at 1, 2^15 - 1, 2^31 - 1 and 0x3FFFFFFF; rasters just under and just over
// 4 GiB - 1; top-down extremes; tables of 256 and 257 entries; masks; run-length data
// with huge sizes; files that end early, most of them holding no pixel data at all.
const std::vector<LimitHeader>& headersNearTheLimits();

}  // namespace tessera::testkit
