// The items of the depth list cbPalleat, each with the output format it chooses. The
// list is filled from this table and the join's format is looked up in it, so the two
// cannot drift apart.
#pragma once

#include <array>
#include <optional>

#include <QStringView>

#include "bitmap/bitmap.h"

namespace tessera {

struct DepthChoice {
    QStringView text;
    PixelFormat format;
};

// Items 4 to 6 start with an ideographic space so the digits line up.
inline constexpr std::array<DepthChoice, 7> kDepthChoices{{
    {u"３２ｂｉｔ", PixelFormat::Bit32},
    {u"２４ｂｉｔ", PixelFormat::Bit24},
    {u"１６ｂｉｔ", PixelFormat::Bit16},
    {u"１５ｂｉｔ", PixelFormat::Bit15},
    {u"\u3000８ｂｉｔ", PixelFormat::Bit8},
    {u"\u3000４ｂｉｔ", PixelFormat::Bit4},
    {u"\u3000１ｂｉｔ", PixelFormat::Bit1},
}};

// The format of the item at `index`; none when no item is selected (-1).
inline std::optional<PixelFormat> outputFormatForChoice(int index)
{
    if (index < 0 || index >= static_cast<int>(kDepthChoices.size()))
        return std::nullopt;
    return kDepthChoices[static_cast<std::size_t>(index)].format;
}

}  // namespace tessera
