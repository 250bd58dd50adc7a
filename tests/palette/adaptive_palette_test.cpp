// The table chosen for a picture: its own colours when they fit, a fitted table otherwise.
#include "palette/adaptive_palette.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/palettes.h"

namespace tessera {
namespace {

ColourCensus censusOf(const std::vector<std::uint32_t>& colours)
{
    ColourCensus census;
    std::vector<std::uint8_t> bgr;
    for (const auto c : colours) {
        bgr.push_back(static_cast<std::uint8_t>(c));
        bgr.push_back(static_cast<std::uint8_t>(c >> 8));
        bgr.push_back(static_cast<std::uint8_t>(c >> 16));
    }
    census.addBgr(bgr.data(), colours.size());
    return census;
}

std::vector<std::uint32_t> rgbs(const std::vector<RgbQuad>& table)
{
    std::vector<std::uint32_t> out;
    for (const auto& q : table)
        out.push_back(rgbOf(q));
    return out;
}

TEST(AdaptivePalette, SizesByDepth)
{
    EXPECT_EQ(adaptivePaletteSize(PixelFormat::Bit8), 256u);
    EXPECT_EQ(adaptivePaletteSize(PixelFormat::Bit4), 16u);
    EXPECT_EQ(adaptivePaletteSize(PixelFormat::Bit1), 2u);
    EXPECT_EQ(adaptivePaletteSize(PixelFormat::Bit24), 0u);
}

TEST(AdaptivePalette, ColoursThatFitAreTheTableInAscendingOrder)
{
    const auto census = censusOf({0xFF0000, 0x00FF00, 0xFF0000, 0x0000FF, 0x102030});
    EXPECT_EQ(rgbs(chooseAdaptivePalette(census, 16)), (std::vector<std::uint32_t>{0x0000FF, 0x00FF00, 0x102030, 0xFF0000}));
    EXPECT_EQ(rgbs(chooseAdaptivePalette(censusOf({0x808080}), 2)), (std::vector<std::uint32_t>{0x808080}));
}

// Two clusters of noisy colours, far apart: two entries must land near the two means.
TEST(AdaptivePalette, TwoEntriesFindTwoClusters)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    std::vector<std::uint32_t> colours;
    for (int i = 0; i < 4000; ++i) {
        const int base = i % 2 ? 200 : 40;
        const auto c = [&](int v) { return static_cast<std::uint32_t>(std::clamp(v + noise(random), 0, 255)); };
        colours.push_back(c(base) << 16 | c(base / 2) << 8 | c(255 - base));
    }
    const auto table = chooseAdaptivePalette(censusOf(colours), 2);
    ASSERT_EQ(table.size(), 2u);
    const bool darkFirst = table[0].red < table[1].red;
    const RgbQuad& dark = table[darkFirst ? 0 : 1];
    const RgbQuad& light = table[darkFirst ? 1 : 0];
    EXPECT_NEAR(dark.red, 40, 3);
    EXPECT_NEAR(dark.green, 20, 3);
    EXPECT_NEAR(dark.blue, 215, 3);
    EXPECT_NEAR(light.red, 200, 3);
    EXPECT_NEAR(light.green, 100, 3);
    EXPECT_NEAR(light.blue, 55, 3);
}

// A smooth ramp of 1000 colours at 16 entries: the chosen table must come much nearer
// than the fixed 16-colour table, whose entries are far from most of the ramp.
TEST(AdaptivePalette, AFittedTableBeatsTheFixedOneOnARamp)
{
    std::vector<std::uint32_t> colours;
    for (std::uint32_t i = 0; i < 1000; ++i) {
        const std::uint32_t r = 40 + i * 180 / 1000, g = 90 + i * 60 / 1000, b = 200 - i * 150 / 1000;
        colours.push_back(r << 16 | g << 8 | b);
    }
    const auto error = [&](std::span<const RgbQuad> table) {
        double sum = 0;
        for (const auto c : colours) {
            double best = 1e9;
            for (const auto& q : table) {
                const double dr = int(c >> 16) - q.red, dg = int(c >> 8 & 0xFF) - q.green, db = int(c & 0xFF) - q.blue;
                best = std::min(best, dr * dr + dg * dg + db * db);
            }
            sum += best;
        }
        return sum / static_cast<double>(colours.size());
    };
    const auto table = chooseAdaptivePalette(censusOf(colours), 16);
    EXPECT_LE(table.size(), 16u);
    // The ramp is about 242 levels long; 16 even steps of 15 leave a mean squared error
    // of 15^2 / 12, about 19.
    EXPECT_LT(error(table), 25.0);
    EXPECT_GT(error(standardPalette16()), 10 * error(table));
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// The refinement's searches shared out, in any order and on several threads at once,
// choose the table they choose in order on one.
TEST(AdaptivePalette, SharedSearchesChooseTheSameTable)
{
    std::mt19937 random(27);
    std::vector<std::uint32_t> colours(20000);
    for (auto& c : colours)  // clustered, so that entries and bins move for many rounds
        c = (random() % 64 + (random() % 3) * 90) << 16 | (random() % 256) << 8 | (random() % 128 + 64);
    const ColourCensus census = censusOf(colours);
    ASSERT_GT(census.bins().size(), 2000u);  // many shares of bins
    const ForEachIndex backwards = [](std::size_t count, const std::function<void(std::size_t)>& item) {
        for (std::size_t k = count; k-- > 0;)
            item(k);
    };
    const ForEachIndex threaded = [](std::size_t count, const std::function<void(std::size_t)>& item) {
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < 3; ++t)
            threads.emplace_back([&, t] {
                for (std::size_t k = t; k < count; k += 3)
                    item(k);
            });
        for (auto& thread : threads)
            thread.join();
    };
    for (const std::size_t entries : {256u, 16u, 2u}) {
        SCOPED_TRACE(entries);
        const auto alone = chooseAdaptivePalette(census, entries);
        EXPECT_EQ(chooseAdaptivePalette(census, entries, PaletteUse::Plain, backwards), alone);
        EXPECT_EQ(chooseAdaptivePalette(census, entries, PaletteUse::Plain, threaded), alone);
    }
}

}  // namespace
}  // namespace tessera
