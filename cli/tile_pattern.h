// The names of split's tiles: a pattern with one number field, such as tile_%04d.bmp.
// The pattern is the user's text, so it is never handed to printf: it is checked and
// filled in here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessera::cli {

class TilePattern {
public:
    // One %d (or %i, %u) with at most the flags 0 and - and a width of up to 3 digits;
    // %% for a percent sign; no other %. Raises UsageError naming -o otherwise.
    explicit TilePattern(std::string_view pattern);

    std::string operator()(std::size_t number) const;

private:
    std::string before_, after_;
    std::size_t width_ = 0;
    bool zeroPadded_ = false;
    bool leftAligned_ = false;
};

}  // namespace tessera::cli
