// The join's options for sheets: margins, spacing, the fill and its order, a width
// limit, the map, and the writer's row order. Kept apart from the other options, as
// the inputs' are, so that each reads as one piece.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/join_fill.h"
#include "core/sheet_layout.h"

namespace tessera::cli {

// The most a margin or spacing may be: a BMP's side is a 32-bit number.
inline constexpr std::int64_t kMaxGap = 0x7FFFFFFF;

class SheetOptions {
public:
    // When args[i] is one of these options, takes it with its value (i moves on to
    // it) and returns true. Raises UsageError for a value that cannot be carried out.
    bool take(std::span<const std::string_view> args, std::size_t& i);

    SheetSpacing spacing;
    JoinFill fill;
    std::optional<std::int64_t> maxWidth;
    std::optional<std::string> mapPath;
    bool topDown = false;
    bool runLength = false;
};

// What the help says of them.
extern const char* const kSheetOptionsHelp;

// The most tiles of `tileWidth` that fit a row of `maxWidth` pixels with `spacing`'s
// margin and spacing; raises UsageError, naming --max-width, when not one does.
std::int64_t columnsWithin(std::int64_t maxWidth, std::int64_t tileWidth, const SheetSpacing& spacing);

}  // namespace tessera::cli
