// The table indexed inputs share when their indices are kept: the longest, each other
// a prefix of it; the first input that breaks that is named.
#include "palette/shared_table.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessera {
namespace {

// The depth and the number of colours are set independently, so a case can pair 8 bits with a
// table of two entries, or 24 bits with none. No pixels are filled in.
Bitmap indexed(unsigned bits, std::vector<std::uint32_t> colours)
{
    Bitmap b;
    b.width = b.height = 1;
    b.bitCount = bits;
    b.kind = RasterKind::Independent;
    for (const auto c : colours)
        b.colourTable.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                static_cast<std::uint8_t>(c >> 16), 0});
    return b;
}

struct Input {
    std::string path;
    Bitmap shape;
};

// An empty `failingInput` marks a case whose inputs should share a table; `table` is compared only
// when no input is refused.
struct SharedCase {
    const char* name;
    std::vector<Input> inputs;
    std::size_t maxEntries;
    std::vector<std::uint32_t> table;  // when shared
    std::string failingInput;          // otherwise
    std::string reason;
};

void PrintTo(const SharedCase& c, std::ostream* os)
{
    *os << c.name;
}

class SharedTableOf : public testing::TestWithParam<SharedCase> {};

// Inputs are added in order and the first refusal ends the case, so later ones are not tried. A
// refusal in a case that expects sharing fails too, as its name is compared with the empty one.
TEST_P(SharedTableOf, InputsGiveTheLongestOrNameTheFirstThatDiffers)
{
    const auto& c = GetParam();
    SharedTable shared(c.maxEntries);
    try {
        for (const auto& input : c.inputs)
            shared.add(input.path, input.shape);
    } catch (const SharedTableError& e) {
        EXPECT_EQ(e.input(), c.failingInput);
        EXPECT_EQ(std::string(e.what()), c.reason);
        return;
    }
    EXPECT_EQ(c.failingInput, "") << "no input was refused";
    std::vector<std::uint32_t> got;
    // Packing the entries as the cases write them compares order, length and repeated colours at
    // once.
    for (const auto& q : shared.table())
        got.push_back(rgbOf(q));
    EXPECT_EQ(got, c.table);
}

// It has a table of one entry, so the expected refusal is for its kind and not for want of a
// table.
Bitmap runLength()
{
    Bitmap b = indexed(32, {0x000000});
    b.kind = RasterKind::Device;
    return b;
}

Bitmap withFourthByte(Bitmap b)
{
    for (auto& q : b.colourTable)
        q.reserved = 0xFF;
    return b;
}

// Entries are counted from 0: in DiffersFromTheLongest, "c" has 9 where the longest table has 2,
// at entry 1. In TooLongForTheDepth, "b" does extend the table of "a", so only its 3 entries
// against a limit of 2 refuse it.
INSTANTIATE_TEST_SUITE_P(
    , SharedTableOf,
    testing::Values(
        SharedCase{"OneTable", {{"a", indexed(8, {1, 2, 2, 3})}, {"b", indexed(8, {1, 2, 2, 3})}}, 256, {1, 2, 2, 3}, "", ""},
        SharedCase{"PrefixesEitherWay",
                   {{"a", indexed(1, {1, 2})}, {"b", indexed(8, {1, 2, 3, 4})}, {"c", indexed(4, {1, 2, 3})}},
                   16, {1, 2, 3, 4}, "", ""},
        SharedCase{"FourthByteIsNoColour", {{"a", indexed(8, {1, 2})}, {"b", withFourthByte(indexed(8, {1, 2}))}}, 2,
                   {1, 2}, "", ""},
        SharedCase{"DiffersFromTheLongest",
                   {{"a", indexed(8, {1, 2, 3})}, {"b", indexed(8, {1, 2})}, {"c", indexed(8, {1, 9})}}, 256, {}, "c",
                   "its colour table differs from the inputs' before it at entry 1"},
        SharedCase{"TrueColourInput", {{"a", indexed(8, {1})}, {"b", indexed(24, {})}}, 256, {}, "b",
                   "it has no colour table (24 bits per pixel)"},
        SharedCase{"RunLengthInput", {{"a", runLength()}}, 256, {}, "a",
                   "its pixels are run-length encoded, so their indices cannot be kept"},
        SharedCase{"TooLongForTheDepth", {{"a", indexed(4, {1, 2})}, {"b", indexed(8, {1, 2, 3})}}, 2, {}, "b",
                   "its colour table of 3 entries does not fit an output of 2"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessera
