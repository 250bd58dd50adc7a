/*
 * Looks up a pixel format's fixed text by its number; any number outside the table gets the last
 * label, "Custom", instead of reading past the end.
 */
#include "core/depth_label.h"

#include <array>
#include <string_view>

namespace tessera {

std::string depthLabel(PixelFormat format)
{
    // Indexed by the pixel format's number.
    static constexpr std::array<std::string_view, 9> kLabels = {
        "Device", " 1bit", " 4bit", " 8bit", "15bit", "16bit", "24bit", "32bit", "Custom",
    };
    const auto index = static_cast<std::size_t>(format);
    return std::string(index < kLabels.size() ? kLabels[index] : kLabels.back());
}

}  // namespace tessera
