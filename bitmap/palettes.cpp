#include "bitmap/palettes.h"

#include <cmath>

namespace tessera {
namespace {

constexpr RgbQuad rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return RgbQuad{b, g, r, 0}; }

// The general-purpose 256-colour table stands in for the display's halftone palette:
//   index 0         black;
//   indices 1-40    a grey ramp of 40 steps, round(k * 255 / 41) for k = 1..40, which
//                   falls between the cube's own greys (none of them equals 51, 102, 153
//                   or 204);
//   indices 41-254  the 6 x 6 x 6 colour cube of levels 0, 51, 102, 153, 204, 255,
//                   red slowest and blue fastest, without its black and white corners;
//   index 255       white.
// Black first and white last keeps the extremes where the halftone palette has them, and a
// new 8-bit raster (white) fills with 0xFF bytes.
std::array<RgbQuad, 256> makeGeneralPurpose256()
{
    std::array<RgbQuad, 256> table{};
    std::size_t next = 0;
    table[next++] = rgb(0, 0, 0);
    for (int k = 1; k <= 40; ++k) {
        const auto grey = static_cast<std::uint8_t>(std::lround(k * 255.0 / 41.0));
        table[next++] = rgb(grey, grey, grey);
    }
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                const bool corner = (r == 0 && g == 0 && b == 0) || (r == 5 && g == 5 && b == 5);
                if (!corner)
                    table[next++] = rgb(static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                                        static_cast<std::uint8_t>(b * 51));
            }
    table[next++] = rgb(255, 255, 255);
    return table;
}

}  // namespace

const std::array<RgbQuad, 2>& monochromePalette()
{
    static constexpr std::array<RgbQuad, 2> table{rgb(0, 0, 0), rgb(255, 255, 255)};
    return table;
}

const std::array<RgbQuad, 16>& standardPalette16()
{
    static constexpr std::array<RgbQuad, 16> table{
        rgb(0, 0, 0),       rgb(128, 0, 0),   rgb(0, 128, 0),   rgb(128, 128, 0),
        rgb(0, 0, 128),     rgb(128, 0, 128), rgb(0, 128, 128), rgb(128, 128, 128),
        rgb(192, 192, 192), rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(255, 255, 0),
        rgb(0, 0, 255),     rgb(255, 0, 255), rgb(0, 255, 255), rgb(255, 255, 255),
    };
    return table;
}

const std::array<RgbQuad, 256>& halftonePalette256()
{
    static const std::array<RgbQuad, 256> table = makeGeneralPurpose256();
    return table;
}

}  // namespace tessera
