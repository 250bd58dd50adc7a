// Runs of one colour found four pixels at a time, against a pixel by pixel look.
#include "palette/colour_run.h"

#include <random>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

using ColourSpan = std::tuple<std::uint32_t, std::size_t, std::size_t>;  // colour, first pixel, pixels

std::vector<ColourSpan> pixelByPixel(const std::vector<std::uint8_t>& bgr)
{
    std::vector<ColourSpan> runs;
    for (std::size_t i = 0; i < bgr.size() / 3; ++i) {
        const std::uint32_t c = colourAt(bgr.data() + 3 * i);
        if (!runs.empty() && std::get<0>(runs.back()) == c)
            ++std::get<2>(runs.back());
        else
            runs.emplace_back(c, i, 1);
    }
    return runs;
}

// Rows of runs of every length up to `longest`, in colours that share two of their three
// bytes with their neighbours, so that a comparison that misses a byte shows.
TEST(ColourRun, RunsAreThoseOfAPixelByPixelLook)
{
    std::mt19937 random(11);
    for (const std::size_t longest : {1u, 2u, 5u, 13u, 40u}) {
        std::uniform_int_distribution<std::size_t> length(1, longest);
        std::uniform_int_distribution<int> byte(0, 2), value(0, 255);
        for (int row = 0; row < 200; ++row) {
            std::vector<std::uint8_t> bgr;
            std::uint8_t colour[3] = {10, 20, 30};
            const std::size_t runs = 1 + static_cast<std::size_t>(row % 9);
            for (std::size_t r = 0; r < runs; ++r) {
                colour[byte(random)] = static_cast<std::uint8_t>(value(random));
                for (std::size_t k = length(random); k-- > 0;)
                    bgr.insert(bgr.end(), colour, colour + 3);
            }
            std::vector<ColourSpan> found;
            forEachRun(bgr.data(), bgr.size() / 3,
                       [&](std::uint32_t c, std::size_t first, std::size_t n) { found.emplace_back(c, first, n); });
            ASSERT_EQ(found, pixelByPixel(bgr)) << "longest " << longest << ", row " << row;
        }
    }
    int calls = 0;
    forEachRun(nullptr, 0, [&](std::uint32_t, std::size_t, std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tessera
