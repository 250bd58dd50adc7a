/*
 * Checks a file name pattern once and then fills in numbers by plain string work. The constructor
 * cuts the pattern into the text before and after its number field, with the field's width and
 * flags, or throws UsageError. The call operator only reads these parts, so the same number gives
 * the same name each time.
 */
#include "cli/tile_pattern.h"

#include "cli/escaped_name.h"
#include "cli/usage_error.h"

namespace tessera::cli {

TilePattern::TilePattern(std::string_view pattern)
{
    const auto refuse = [&](const std::string& why) {
        throw UsageError("-o '" + escapedName(pattern) + "' " + why +
                         "; a pattern takes one number field such as %d or %04d (and %% for %)");
    };
    bool found = false;
    std::string* text = &before_;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            *text += pattern[i];
            continue;
        }
        if (++i == pattern.size())
            refuse("ends in a lone %");
        if (pattern[i] == '%') {
            *text += '%';
            continue;
        }
        if (found)
            refuse("has more than one number field");
        for (; i < pattern.size() && (pattern[i] == '0' || pattern[i] == '-'); ++i)
            (pattern[i] == '0' ? zeroPadded_ : leftAligned_) = true;
        // Leading zeros were taken as flags above, so %04d has one digit here and width 4.
        // Counting digits refuses a long width whatever width_ has become.
        std::size_t digits = 0;
        for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i, ++digits)
            width_ = width_ * 10 + static_cast<std::size_t>(pattern[i] - '0');
        if (digits > 3)
            refuse("asks for a field wider than 999");
        if (i == pattern.size() || (pattern[i] != 'd' && pattern[i] != 'i' && pattern[i] != 'u'))
            refuse("has a % field that is not a number field");
        found = true;
        text = &after_;
    }
    if (!found)
        refuse("has no number field");
    if (leftAligned_)
        zeroPadded_ = false;  // as printf has it
}

// The width is a minimum: with %04d, 7 becomes 0007 and 12345 stays whole.
std::string TilePattern::operator()(std::size_t number) const
{
    std::string digits = std::to_string(number);
    if (digits.size() < width_) {
        const std::string pad(width_ - digits.size(), zeroPadded_ ? '0' : ' ');
        digits = leftAligned_ ? digits + pad : pad + digits;
    }
    return before_ + digits + after_;
}

}  // namespace tessera::cli
