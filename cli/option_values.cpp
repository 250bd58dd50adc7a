/*
 * Turns the text of option values into numbers, colours and sizes. Numbers and both halves of a
 * size go through one strict parser, and the range is checked afterwards by the caller. Whatever
 * is refused ends in a UsageError that quotes the value escaped.
 */
#include "cli/option_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

#include "cli/escaped_name.h"
#include "cli/usage_error.h"

namespace tessera::cli {

namespace {

// The result must be tested before `number` is used: "12x" stores 12 and still returns false.
bool parseNumber(std::string_view text, std::int64_t& number)
{
    const auto end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // from_chars would accept a minus sign and stop quietly at the first non-digit, so both are
    // checked here; a value too large for 64 bits comes back as an error.
    return !text.empty() && text.front() != '-' && text.front() != '+' && error == std::errc{} && stop == end;
}

std::string quoted(std::string_view value)
{
    return "'" + escapedName(value) + "'";
}

}  // namespace

std::int64_t numberValue(std::string_view option, std::string_view value, std::int64_t least, std::int64_t most)
{
    std::int64_t number = 0;
    if (!parseNumber(value, number) || number < least || number > most)
        throw UsageError(std::string(option) + " takes a number from " + std::to_string(least) + " to " +
                         std::to_string(most) + ", not " + quoted(value));
    return number;
}

std::uint32_t colourValue(std::string_view option, std::string_view value)
{
    constexpr struct {
        std::string_view name;
        std::uint32_t rgb;
    } kNames[] = {
        {"white", 0xFFFFFF},  {"black", 0x000000}, {"red", 0xFF0000},     {"lime", 0x00FF00},
        {"blue", 0x0000FF},   {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF},    {"aqua", 0x00FFFF},
        {"magenta", 0xFF00FF}, {"fuchsia", 0xFF00FF}, {"gray", 0x808080},  {"grey", 0x808080},
        {"silver", 0xC0C0C0}, {"maroon", 0x800000}, {"green", 0x008000},   {"navy", 0x000080},
        {"olive", 0x808000},  {"purple", 0x800080}, {"teal", 0x008080},
    };
    std::string lower(value);
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& named : kNames)
        if (lower == named.name)
            return named.rgb;
    // Exactly six digits are required, so "#fff" is refused. Six hex digits always fit in 32 bits,
    // which is why the conversion's result goes unchecked: "#ff8000" gives 0xFF8000.
    if (lower.size() == 7 && lower.front() == '#' &&
        std::all_of(lower.begin() + 1, lower.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        std::uint32_t rgb = 0;
        std::from_chars(lower.data() + 1, lower.data() + lower.size(), rgb, 16);
        return rgb;
    }
    throw UsageError(std::string(option) + " takes #RRGGBB or a colour name such as white or black, not " +
                     quoted(value));
}

Size2 sizeValue(std::string_view option, std::string_view value, std::int64_t most)
{
    // Splits at the first x: "640x480" gives 640 and 480, while "640x480x2" fails because "480x2"
    // is not a number.
    const auto x = value.find_first_of("xX");
    Size2 size;
    if (x == std::string_view::npos || !parseNumber(value.substr(0, x), size.width) ||
        !parseNumber(value.substr(x + 1), size.height) || size.width < 1 || size.height < 1 || size.width > most ||
        size.height > most)
        throw UsageError(std::string(option) + " takes WIDTHxHEIGHT, each from 1 to " + std::to_string(most) +
                         ", not " + quoted(value));
    return size;
}

}  // namespace tessera::cli
