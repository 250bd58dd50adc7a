// An independent reader (Pillow) as an outside witness of what Tessera reads or writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessera::testkit {

struct WitnessImage {
    bool ok = false;
    std::string error;   // Pillow's reason when it refused the file
    int width = 0;
    int height = 0;
    std::string mode;    // Pillow's mode: "1", "P", "RGB", "RGBA", …
    std::vector<std::uint8_t> rgb;  // 3 bytes per pixel, top row first

    std::uint32_t pixel(int x, int y) const  // 0xRRGGBB
    {
        const auto at = (static_cast<std::size_t>(y) * width + x) * 3;
        return static_cast<std::uint32_t>(rgb[at]) << 16 | rgb[at + 1] << 8 | rgb[at + 2];
    }
};

WitnessImage readWithPillow(const std::string& path);
// The same through ImageMagick's convert, a second independent reader (mode "ImageMagick").
WitnessImage readWithImageMagick(const std::string& path);

}  // namespace tessera::testkit
