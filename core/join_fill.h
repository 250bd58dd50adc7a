#pragma once

#include <cstdint>
#include <optional>

namespace tessera {

// What the sheet shows where no tile is: its margins, the spacing between cells, and
// cells no input fills. A colour, converted into the output's format as a pixel of
// that colour would be; or, in an indexed output, one entry of its table, which the
// fill then is exactly, whatever the conversion would choose for its colour (then
// `rgb` should be that entry's colour, which is what a 24-bit stage composes).
struct JoinFill {
    std::uint32_t rgb = 0xFFFFFF;  // 0xRRGGBB; white, as empty cells always were
    std::optional<std::uint8_t> index;
};

}  // namespace tessera
