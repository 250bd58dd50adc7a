// The census of a picture's colours: the exact set up to the limit, and the histogram.
#include "palette/colour_census.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

std::vector<std::uint8_t> bgrOf(const std::vector<std::uint32_t>& colours)
{
    std::vector<std::uint8_t> bgr;
    for (const auto c : colours) {
        bgr.push_back(static_cast<std::uint8_t>(c));
        bgr.push_back(static_cast<std::uint8_t>(c >> 8));
        bgr.push_back(static_cast<std::uint8_t>(c >> 16));
    }
    return bgr;
}

TEST(ColourCensus, KeepsEveryColourUpToTheLimitAndNoneBeyond)
{
    // 256 colours differing in blue and green, each seen several times, in several rows.
    std::vector<std::uint32_t> colours;
    for (std::uint32_t i = 0; i < 256; ++i)
        colours.push_back(0x800000 | (i % 16) << 12 | (i / 16) << 2);
    ColourCensus census;
    for (int round = 0; round < 3; ++round) {
        const auto row = bgrOf(colours);
        census.addBgr(row.data(), colours.size());
    }
    ASSERT_TRUE(census.exact());
    auto expected = colours;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(census.exactColours(), expected);
    EXPECT_EQ(census.pixels(), 3u * 256);

    const auto one = bgrOf({0x123456});
    census.addBgr(one.data(), 1);
    EXPECT_FALSE(census.exact());
    EXPECT_TRUE(census.exactColours().empty());
}

TEST(ColourCensus, BinsHoldTheMeanOfTheirColoursAndTheirCount)
{
    // 0x000000 three times and 0x060402 once share the first bin; 0xFFFFFF is alone.
    const auto row = bgrOf({0x000000, 0x060402, 0x000000, 0xFFFFFF, 0x000000});
    ColourCensus census;
    census.addBgr(row.data(), 5);
    const auto bins = census.bins();
    ASSERT_EQ(bins.size(), 2u);
    EXPECT_EQ(bins[0].count, 4u);
    EXPECT_DOUBLE_EQ(bins[0].red, 1.5);
    EXPECT_DOUBLE_EQ(bins[0].green, 1.0);
    EXPECT_DOUBLE_EQ(bins[0].blue, 0.5);
    EXPECT_EQ(bins[1].count, 1u);
    EXPECT_DOUBLE_EQ(bins[1].red, 255.0);
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// Rows of runs, repeated or nearly repeated as pixel art drawn at a scale repeats them,
// counted row by row, against each pixel counted on its own.
TEST(ColourCensus, RepeatedRowsCountAsTheirPixels)
{
    const std::vector<std::uint32_t> runs = {0x102030, 0x102030, 0x102030, 0x102030, 0xFFEEDD, 0xFFEEDD,
                                             0xFFEEDD, 0xFFEEDD, 0x000001, 0x000001, 0x000001, 0x000001};
    auto lastChanged = runs;
    lastChanged.back() = 0x000002;
    auto wider = runs;
    wider.insert(wider.end(), {0x000001, 0x000001, 0x000001, 0x000001});
    const std::vector<std::vector<std::uint32_t>> rows = {runs, runs, runs, lastChanged, lastChanged, runs,
                                                          wider, wider, runs};
    ColourCensus byRow, byPixel;
    for (const auto& row : rows) {
        const auto bgr = bgrOf(row);
        byRow.addBgr(bgr.data(), row.size());
        for (std::size_t i = 0; i < row.size(); ++i)
            byPixel.addBgr(bgr.data() + 3 * i, 1);
    }
    EXPECT_EQ(byRow.pixels(), byPixel.pixels());
    EXPECT_EQ(byRow.exactColours(), byPixel.exactColours());
    const auto a = byRow.bins(), b = byPixel.bins();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].count, b[k].count);
        EXPECT_EQ(a[k].red, b[k].red);
        EXPECT_EQ(a[k].green, b[k].green);
        EXPECT_EQ(a[k].blue, b[k].blue);
    }
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// The bins against sums taken pixel by pixel, for pictures whose colours stay within the
// exact set (the bins then come from its counts) and for pictures that overflow it part
// way, in a row of new colours or after repeated rows.
struct BinsCase {
    const char* name;
    std::vector<std::vector<std::uint32_t>> rows;
};

std::vector<std::uint32_t> spread(std::uint32_t first, std::uint32_t count, std::uint32_t run)
{
    std::vector<std::uint32_t> row;
    for (std::uint32_t i = 0; i < count; ++i)
        for (std::uint32_t k = 0; k < run; ++k)
            row.push_back((first + i) * 0x010305u & 0xFFFFFF);
    return row;
}

void PrintTo(const BinsCase& c, std::ostream* os) { *os << c.name; }

class CensusBins : public ::testing::TestWithParam<BinsCase> {};

TEST_P(CensusBins, AreTheSumsOfTheirPixels)
{
    struct Sums {
        std::uint64_t count = 0, red = 0, green = 0, blue = 0;
    };
    std::map<std::size_t, Sums> expected;
    ColourCensus census;
    std::uint64_t pixels = 0;
    for (const auto& row : GetParam().rows) {
        const auto bgr = bgrOf(row);
        census.addBgr(bgr.data(), row.size());
        pixels += row.size();
        for (const auto c : row) {
            Sums& s = expected[(c >> 19 & 0x1F) << 10 | (c >> 11 & 0x1F) << 5 | (c >> 3 & 0x1F)];
            ++s.count;
            s.red += c >> 16;
            s.green += c >> 8 & 0xFF;
            s.blue += c & 0xFF;
        }
    }
    EXPECT_EQ(census.pixels(), pixels);
    const auto bins = census.bins();
    ASSERT_EQ(bins.size(), expected.size());
    std::size_t k = 0;
    for (const auto& [bin, s] : expected) {
        SCOPED_TRACE(bin);
        const auto n = static_cast<double>(s.count);
        EXPECT_EQ(bins[k].count, s.count);
        EXPECT_EQ(bins[k].red, static_cast<double>(s.red) / n);
        EXPECT_EQ(bins[k].green, static_cast<double>(s.green) / n);
        EXPECT_EQ(bins[k].blue, static_cast<double>(s.blue) / n);
        ++k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ColourCensus, CensusBins,
    ::testing::Values(BinsCase{"FewColoursSharingBins", {{0x000000, 0x060402, 0x000000, 0xFFFFFF, 0x070707}}},
                      BinsCase{"TheLimitInRepeatedRows", {spread(0, 128, 4), spread(0, 128, 4), spread(128, 128, 4),
                                                          spread(128, 128, 4)}},
                      BinsCase{"OverflowingInARow", {spread(0, 200, 2), spread(150, 300, 1), spread(0, 40, 3)}},
                      BinsCase{"OverflowingAfterRepeats", {spread(0, 256, 4), spread(0, 256, 4), spread(0, 257, 4),
                                                           spread(0, 256, 4), spread(500, 9, 1)}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessera
