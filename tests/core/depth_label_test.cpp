/*
 * Pins the exact text depthLabel gives for nine pixel formats, and checks that the seven numeric
 * labels, compared as plain text, come out in order of depth.
 */
#include "core/depth_label.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

TEST(DepthLabel, NamesEachPixelFormat)
{
    const struct {
        PixelFormat format;
        const char* label;
    } cases[] = {
        {PixelFormat::Device, "Device"}, {PixelFormat::Bit1, " 1bit"},  {PixelFormat::Bit4, " 4bit"},
        {PixelFormat::Bit8, " 8bit"},    {PixelFormat::Bit15, "15bit"}, {PixelFormat::Bit16, "16bit"},
        {PixelFormat::Bit24, "24bit"},   {PixelFormat::Bit32, "32bit"}, {PixelFormat::Custom, "Custom"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(depthLabel(c.format), c.label) << static_cast<int>(c.format);
}

// The list sorts its depth column as text; the leading spaces make that depth order.
TEST(DepthLabel, NumericLabelsSortAsTextInDepthOrder)
{
    const std::vector<PixelFormat> byDepth = {PixelFormat::Bit1,  PixelFormat::Bit4,  PixelFormat::Bit8,
                                              PixelFormat::Bit15, PixelFormat::Bit16, PixelFormat::Bit24,
                                              PixelFormat::Bit32};
    std::vector<std::string> labels;
    for (const auto f : byDepth)
        labels.push_back(depthLabel(f));
    // Text compares character by character and a space sorts below any digit, so " 8bit" comes
    // before "15bit"; without the padding, "8bit" would land after "32bit" and this would fail. A
    // new numeric format belongs at its depth in byDepth.
    EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
}

}  // namespace
}  // namespace tessera
