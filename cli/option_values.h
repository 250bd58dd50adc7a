// The values options take: whole numbers in a range, colours. Each raises UsageError
// naming the option and what it takes.
#pragma once

#include <cstdint>
#include <string_view>

namespace tessera::cli {

// A decimal whole number from `least` to `most`.
std::int64_t numberValue(std::string_view option, std::string_view value, std::int64_t least, std::int64_t most);

// A colour as 0xRRGGBB: #RRGGBB or one of the sixteen basic names (white, black, red,
// lime, blue, yellow, cyan/aqua, magenta/fuchsia, gray/grey, silver, maroon, green,
// navy, olive, purple, teal), in any case.
std::uint32_t colourValue(std::string_view option, std::string_view value);

// "WxH": two whole numbers from 1 to `most`.
struct Size2 {
    std::int64_t width = 0, height = 0;
};
Size2 sizeValue(std::string_view option, std::string_view value, std::int64_t most);

}  // namespace tessera::cli
