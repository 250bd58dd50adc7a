// The bitmap writer: header values, raster layout, and files read back by our reader
// and by an independent one.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "bitmap/bitmap.h"
#include "bitmap/bmp_reader.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "bitmap/palettes.h"
#include "bitmap/pixel_copy.h"
#include "files/load_bitmap_file.h"
#include "files/save_bitmap_file.h"
#include "tests/testkit/sized_output.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/temp_dir.h"
#include "tests/testkit/witness.h"

namespace tessera {
namespace {

using testkit::failureOf;
using testkit::failureOfCall;
using testkit::readFile;

// Shorthand for a fresh bitmap in one of the writer's formats. Tests below count on two things
// about it: its pixels start out white, and a zero width or height leaves it without a raster.
Bitmap output(PixelFormat format, std::int32_t width, std::int32_t height)
{
    return testkit::sizedOutput(format, width, height);
}

// Expected values are written out as numbers rather than computed, so that an arithmetic slip in
// the writer cannot repeat itself here. In each case fileSize equals offBits plus sizeImage.
struct HeaderCase {
    const char* name;
    PixelFormat format;
    std::int32_t width, height;
    // offBits is 14 + 40 bytes of headers plus whatever precedes the raster: 12 bytes of masks at
    // 16 bits, or 4 bytes per table entry. With 16 entries that is 54 + 64 = 118.
    std::uint32_t fileSize, offBits, sizeImage;
    unsigned bitCount;
    // Counts colour table entries only: the 16-bit case has 12 bytes of masks after its header and
    // still expects 0.
    std::uint32_t compression, clrUsed;
};

class WrittenHeader : public ::testing::TestWithParam<HeaderCase> {};

// Saves a bitmap to disk and checks the same facts three ways: the fields parsed from the file,
// the size bitmapFileSize predicts, and the leading bytes bitmapFileHeader returns.
TEST_P(WrittenHeader, FieldsAsTheFormatTablesGive)
{
    const auto& c = GetParam();
    testkit::TempDir dir;
    const auto path = dir.file("out.bmp");
    const auto bitmap = output(c.format, c.width, c.height);
    SaveBitmapFile(path, bitmap);
    const auto file = readFile(path);

    // Fatal on a mismatch, because the steps below parse the headers and take the first offBits
    // bytes, which a short file would not hold.
    ASSERT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(bitmapFileSize(bitmap), c.fileSize);
    const auto [fileHeader, info] = testkit::headersOf(file);
    EXPECT_EQ(fileHeader.bfType, 0x4D42);  // "BM"
    EXPECT_EQ(fileHeader.bfSize, c.fileSize);
    EXPECT_EQ(fileHeader.bfReserved1, 0);
    EXPECT_EQ(fileHeader.bfReserved2, 0);
    EXPECT_EQ(fileHeader.bfOffBits, c.offBits);
    // Stays 40 for the bit-field case too: the masks follow the info header and are not counted in
    // it.
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, c.width);
    EXPECT_EQ(info.biHeight, c.height);  // positive: bottom-up
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, c.bitCount);
    EXPECT_EQ(info.biCompression, c.compression);
    // The padded raster size is expected even for BI_RGB. For 5 x 3 at 16 bits a row is 10 bytes,
    // padded to 12, so three rows give 36.
    EXPECT_EQ(info.biSizeImage, c.sizeImage);
    EXPECT_EQ(info.biXPelsPerMeter, 0);
    EXPECT_EQ(info.biYPelsPerMeter, 0);
    EXPECT_EQ(info.biClrUsed, c.clrUsed);
    EXPECT_EQ(info.biClrImportant, 0u);
    const auto header = bitmapFileHeader(bitmap);
    // The returned header must run right up to the raster, so masks and colour tables are part of
    // the comparison, not just the two fixed structures.
    EXPECT_EQ(header, std::vector<std::uint8_t>(file.begin(), file.begin() + c.offBits));
}

// The widths are mostly chosen so that rows need padding: 3 pixels at 1 bit fill one byte of a
// 4-byte row. The 96 x 32 and 32-bit cases have rows that need none.
INSTANTIATE_TEST_SUITE_P(
    Examples, WrittenHeader,
    ::testing::Values(HeaderCase{"Rgb24_2x2", PixelFormat::Bit24, 2, 2, 70, 54, 16, 24, BI_RGB, 0},
                      HeaderCase{"Masks16_5x3", PixelFormat::Bit16, 5, 3, 102, 66, 36, 16, BI_BITFIELDS, 0},
                      HeaderCase{"Index4_5x3", PixelFormat::Bit4, 5, 3, 130, 118, 12, 4, BI_RGB, 16},
                      HeaderCase{"Index1_3x1", PixelFormat::Bit1, 3, 1, 66, 62, 4, 1, BI_RGB, 2},
                      HeaderCase{"Rgb24_96x32", PixelFormat::Bit24, 96, 32, 9270, 54, 9216, 24, BI_RGB, 0},
                      HeaderCase{"Index8_10x10", PixelFormat::Bit8, 10, 10, 1198, 1078, 120, 8, BI_RGB, 256},
                      HeaderCase{"Rgb15_3x2", PixelFormat::Bit15, 3, 2, 70, 54, 16, 16, BI_RGB, 0},
                      HeaderCase{"Rgb32_3x2", PixelFormat::Bit32, 3, 2, 78, 54, 24, 32, BI_RGB, 0},
                      // A device raster goes out as a plain 32-bit file.
                      HeaderCase{"Device_3x2", PixelFormat::Device, 3, 2, 78, 54, 24, 32, BI_RGB, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveBitmapFile, MasksAndTablesFollowTheHeader)
{
    testkit::TempDir dir;
    // Does no bounds check, so the range asked for must lie inside the file.
    const auto bytesAt = [](const std::vector<std::uint8_t>& file, std::size_t from, std::size_t count) {
        return std::vector<std::uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(from),
                                         file.begin() + static_cast<std::ptrdiff_t>(from + count));
    };
    // Table entries go out as blue, green, red and a zero. The zero is fixed here, so the expected
    // bytes don't depend on what a palette holds in its fourth byte.
    const auto tableBytes = [](const auto& table) {
        std::vector<std::uint8_t> out;
        for (const auto& q : table)
            out.insert(out.end(), {q.blue, q.green, q.red, 0});
        return out;
    };
    SaveBitmapFile(dir.file("16.bmp"), output(PixelFormat::Bit16, 1, 1));
    // Offset 54 is the end of the two headers. The masks 0xF800, 0x07E0 and 0x001F follow as
    // little-endian 32-bit words, red first.
    EXPECT_EQ(bytesAt(readFile(dir.file("16.bmp")), 54, 12),
              (std::vector<std::uint8_t>{0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}));
    SaveBitmapFile(dir.file("1.bmp"), output(PixelFormat::Bit1, 1, 1));
    // Entry 0 must be black and entry 1 white; swapping them would invert each 1-bit picture.
    EXPECT_EQ(bytesAt(readFile(dir.file("1.bmp")), 54, 8), (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
    SaveBitmapFile(dir.file("4.bmp"), output(PixelFormat::Bit4, 1, 1));
    EXPECT_EQ(bytesAt(readFile(dir.file("4.bmp")), 54, 64), tableBytes(standardPalette16()));
    SaveBitmapFile(dir.file("8.bmp"), output(PixelFormat::Bit8, 1, 1));
    EXPECT_EQ(bytesAt(readFile(dir.file("8.bmp")), 54, 1024), tableBytes(halftonePalette256()));
}

struct RoundTripCase {
    const char* name;
    PixelFormat format;
    // The mode Pillow is expected to report for the file, which shows whether it took the pixels
    // for bilevel, palette or true colour.
    const char* pillowMode;
    // 15 and 16 bits: the channel widths, compared in their high bits (readers widen
    // them differently); 0 when channels are 8 bits.
    unsigned redBits, greenBits, blueBits;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// A 13 x 5 picture (odd width: every depth pads its rows) of varied colours, written,
// then read by Pillow and by our reader.
TEST_P(RoundTrip, ReadBackBySelfAndByPillow)
{
    const auto& c = GetParam();
    constexpr std::int32_t kWidth = 13, kHeight = 5;
    // A fixed seed gives the same colours on each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::vector<std::vector<std::uint32_t>> rows(kHeight, std::vector<std::uint32_t>(kWidth));
    for (auto& row : rows)
        for (auto& colour : row)
            colour = random() & 0xFFFFFF;
    // Pins the extremes, black and white, and puts pure red in the last column of the last row,
    // where a swap of red and blue or a lost final pixel would show.
    rows[0][0] = 0x000000;
    rows[0][1] = 0xFFFFFF;
    rows[4][12] = 0xFF0000;
    Bitmap source;
    source.kind = RasterKind::Independent;
    source.bitCount = 24;
    source.width = kWidth;
    source.height = kHeight;
    // rows[0] is the top of the picture and is packed first, so the source has to be marked
    // top-down or it would be copied upside down.
    source.topDown = true;
    source.rowBytes = stride(kWidth, 24);
    const auto packed = testkit::packRows(rows, 24);
    source.raster.assign(packed.begin(), packed.end());

    // Copied in at an offset, so that a white margin is part of the picture too.
    auto bitmap = output(c.format, kWidth, kHeight + 1);
    // Starts at column 0, row 1: row 0 keeps its initial white, and picture row y - 1 lands in
    // bitmap row y.
    copyPicture(bitmap, 0, 1, source);
    testkit::TempDir dir;
    const auto path = dir.file("round trip.bmp");
    SaveBitmapFile(path, bitmap);

    const auto seen = testkit::readWithPillow(path);
    ASSERT_TRUE(seen.ok) << seen.error;
    EXPECT_EQ(seen.width, kWidth);
    EXPECT_EQ(seen.height, kHeight + 1);
    EXPECT_EQ(seen.mode, c.pillowMode);
    if (c.redBits == 0) {
        // Compared with what the bitmap shows, not with the source colours: at 1, 4 and 8 bits the
        // copy has already reduced them to table entries.
        EXPECT_TRUE(testkit::samePixels(testkit::shownColours(bitmap), testkit::witnessColours(seen)));
        // These formats keep 8 bits per channel, so the file must also match the source colours
        // themselves. The test relies on the enum order: the palette formats have to sort below
        // Bit24.
        if (c.format >= PixelFormat::Bit24 || c.format == PixelFormat::Device) {
            const testkit::PixelView written{kWidth, kHeight + 1, [&](std::int32_t x, std::int32_t y) {
                                                 return y == 0 ? 0xFFFFFFu : rows[std::size_t(y - 1)][std::size_t(x)];
                                             }};
            EXPECT_TRUE(testkit::samePixels(written, testkit::witnessColours(seen)));
        }
    } else {
        for (std::int32_t y = 0; y <= kHeight; ++y)
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const auto got = seen.pixel(x, y);
                const auto word = testkit::storedPixel(bitmap, x, y);
                // Shifts each channel down to bit 0 but leaves the higher ones above it; the mask
                // in the assertion removes them. With widths 5, 6, 5 red is word >> 11 and green
                // is word >> 5.
                const unsigned fields[3] = {word >> (c.greenBits + c.blueBits), word >> c.blueBits, word};
                const unsigned widths[3] = {c.redBits, c.greenBits, c.blueBits};
                for (int k = 0; k < 3; ++k) {
                    const auto channel = got >> (16 - 8 * k) & 0xFF;
                    // Only the stored bits count. A 5-bit 31 may be widened to 0xF8 or 0xFF, and
                    // either one shifted right by 3 gives 31 again.
                    ASSERT_EQ(channel >> (8 - widths[k]), fields[k] & ((1u << widths[k]) - 1))
                        << "channel " << k << " at " << x << "," << y;
                }
            }
    }

    Bitmap reread;
    LoadBitmapFile(path, reread);
    EXPECT_EQ(reread.width, kWidth);
    EXPECT_EQ(reread.height, kHeight + 1);
    // The file has no way to say a raster was a device one, so it comes back as plain 32-bit.
    EXPECT_EQ(reread.pixelFormat, c.format == PixelFormat::Device ? PixelFormat::Bit32 : c.format);
    EXPECT_EQ(reread.colourTable, bitmap.colourTable);
    // Goes through row(y), so the two bitmaps may keep their rows in different orders in memory.
    // Whole rows are compared, padding included.
    for (std::int32_t y = 0; y <= kHeight; ++y)
        ASSERT_EQ(std::vector<std::uint8_t>(reread.row(y), reread.row(y) + reread.rowBytes),
                  std::vector<std::uint8_t>(bitmap.row(y), bitmap.row(y) + bitmap.rowBytes))
            << "row " << y;
}

// Only the two formats stored in 16-bit words give channel widths; the zeros send the others to
// the whole-colour comparison.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         ::testing::Values(RoundTripCase{"Bit1", PixelFormat::Bit1, "1", 0, 0, 0},
                                           RoundTripCase{"Bit4", PixelFormat::Bit4, "P", 0, 0, 0},
                                           RoundTripCase{"Bit8", PixelFormat::Bit8, "P", 0, 0, 0},
                                           RoundTripCase{"Bit15", PixelFormat::Bit15, "RGB", 5, 5, 5},
                                           RoundTripCase{"Bit16", PixelFormat::Bit16, "RGB", 5, 6, 5},
                                           RoundTripCase{"Bit24", PixelFormat::Bit24, "RGB", 0, 0, 0},
                                           RoundTripCase{"Bit32", PixelFormat::Bit32, "RGB", 0, 0, 0},
                                           RoundTripCase{"Device", PixelFormat::Device, "RGB", 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A bitmap as a reader may leave it, with something in the bits no colour uses: the file
// gets zeros there, and its rows bottom first whatever the row order in memory.
TEST(SaveBitmapFile, WritesZerosWhereNoColourIsAndRowsBottomFirst)
{
    // Sets the layout fields directly, giving states that a bitmap made by output() would not
    // have.
    struct Case {
        const char* name;
        unsigned bitCount;
        std::uint32_t compression;
        ColourMasks masks;
        std::int32_t width;
        bool topDown;
        Raster raster;  // two rows as stored
        // The 8 raster bytes expected at the end of the file, bottom row first.
        std::vector<std::uint8_t> fileRaster;
    };
    // Worked example: at 1 bit and width 3 only the top three bits of a row are pixels, so 0x5F
    // (0101 1111) becomes 0x40 and the three bytes after it become 0. With masks at 32 bits the
    // fourth byte belongs to a channel and must survive.
    const Case cases[] = {
        {"15 bits: top bit", 16, BI_RGB, {}, 1, false, {0xFF, 0xFF, 0xAA, 0xAA, 0x12, 0x80, 0xAA, 0xAA},
         {0xFF, 0x7F, 0, 0, 0x12, 0x00, 0, 0}},
        {"32 bits: fourth byte", 32, BI_RGB, {}, 1, false, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 0, 5, 6, 7, 0}},
        {"32 bits with masks keep all four", 32, BI_BITFIELDS, {0xFF000000, 0xFF0000, 0xFF00}, 1, false,
         {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"1 bit: bits past the width", 1, BI_RGB, {}, 3, false, {0xFF, 0xFF, 0xFF, 0xFF, 0x5F, 1, 2, 3},
         {0xE0, 0, 0, 0, 0x40, 0, 0, 0}},
        {"4 bits: the nibble past the width", 4, BI_RGB, {}, 1, false, {0x12, 9, 9, 9, 0x34, 9, 9, 9},
         {0x10, 0, 0, 0, 0x30, 0, 0, 0}},
        {"24 bits: row ends", 24, BI_RGB, {}, 1, false, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 0, 4, 5, 6, 0}},
        {"top-down rows turned over", 24, BI_RGB, {}, 1, true, {1, 2, 3, 0, 4, 5, 6, 0}, {4, 5, 6, 0, 1, 2, 3, 0}},
    };
    testkit::TempDir dir;
    for (const auto& c : cases) {
        Bitmap b;
        b.kind = RasterKind::Independent;
        b.bitCount = c.bitCount;
        b.compression = c.compression;
        b.masks = c.masks;
        // Palette depths get a full table, 2 entries at 1 bit and 16 at 4 bits. Its colours don't
        // matter, since only the raster bytes are compared.
        if (c.bitCount <= 8)
            b.colourTable.assign(std::size_t{1} << c.bitCount, RgbQuad{});
        b.width = c.width;
        b.height = 2;
        b.topDown = c.topDown;
        // Holds for each case: none needs more than 4 bytes a row, the widest being one 32-bit
        // pixel.
        b.rowBytes = 4;
        b.raster = c.raster;
        SaveBitmapFile(dir.file("z.bmp"), b);
        const auto file = readFile(dir.file("z.bmp"));
        // Proves that exactly two 4-byte rows follow the raster offset, so the last 8 bytes taken
        // below are the whole raster.
        ASSERT_EQ(file.size(), testkit::headersOf(file).file.bfOffBits + 8u) << c.name;
        EXPECT_EQ(std::vector<std::uint8_t>(file.end() - 8, file.end()), c.fileRaster) << c.name;
    }
}

// Without a raster nothing is written, and an existing file is cut to nothing.
TEST(SaveBitmapFile, NoRasterGivesAnEmptyFile)
{
    testkit::TempDir dir;
    const auto path = dir.file("OUTPUT.BMP");
    // A default bitmap, then both sizes zero, height zero and width zero: any one of them is
    // enough to leave no raster.
    for (const auto& bitmap : {Bitmap{}, output(PixelFormat::Bit8, 0, 0), output(PixelFormat::Bit24, 7, 0),
                               output(PixelFormat::Device, 0, 7)}) {
        // Filled anew for each bitmap; otherwise the file emptied by the previous one would let a
        // save that does nothing pass.
        testkit::writeFile(path, std::vector<std::uint8_t>(300, 0x55));
        SaveBitmapFile(path, bitmap);
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        Bitmap reread;
        // Loading the empty file must not throw: it gives a bitmap without a raster, so an empty
        // save can be read back.
        LoadBitmapFile(path, reread);
        EXPECT_FALSE(reread.hasRaster());
        EXPECT_EQ(reread.width, 0);
    }
}

TEST(SaveBitmapFile, OverALongerFileLeavesExactlyTheNewBytes)
{
    testkit::TempDir dir;
    auto bitmap = output(PixelFormat::Bit24, 2, 2);
    // Makes one raster byte differ from the rest, so the comparison doesn't rest on a uniform
    // picture.
    bitmap.row(0)[0] = 0x42;
    SaveBitmapFile(dir.file("fresh.bmp"), bitmap);
    testkit::writeFile(dir.file("old.bmp"), std::vector<std::uint8_t>(5000, 0xEE));
    SaveBitmapFile(dir.file("old.bmp"), bitmap);
    const auto written = readFile(dir.file("old.bmp"));
    // 54 bytes of headers and two rows of 8. Any of the 5000 old bytes left behind would make the
    // file longer.
    EXPECT_EQ(written.size(), 70u);
    EXPECT_EQ(written, readFile(dir.file("fresh.bmp")));
}

TEST(SaveBitmapFile, ImpossibleBitmapsAreRefusedBeforeTouchingTheTarget)
{
    testkit::TempDir dir;
    const auto path = dir.file("out.bmp");
    const std::vector<std::uint8_t> old(100, 0x77);
    testkit::writeFile(path, old);
    // Its size fields only: such a raster is never allocated.
    Bitmap huge;
    huge.kind = RasterKind::Independent;
    huge.bitCount = 24;
    huge.width = 40000;
    // A row takes 120,000 bytes, so the raster would need 4,800,000,000, more than the 32-bit size
    // fields of the file can hold.
    huge.height = 40000;
    // One byte gives the bitmap a raster; with none it would count as empty and the target would
    // be cut to nothing. The raster is also far too short, so the expected reason fixes the order:
    // the size limit is checked first.
    huge.raster.assign(1, 0);
    EXPECT_EQ(failureOfCall([&] { SaveBitmapFile(path, huge); }),
              failureOf<EOutOfResources>(Reason::OutputTooLarge, "ｼｽﾃﾑ ﾘｿｰｽが足りません"));
    // The old bytes must survive, which means the checks have to come before the target is opened
    // for writing.
    EXPECT_EQ(readFile(path), old);

    // Nor is a raster shorter than its rows read past its end.
    auto cut = output(PixelFormat::Bit24, 3, 3);
    // Three rows of 12 bytes need 36; this leaves 24, so the third row is missing altogether.
    cut.raster.resize(cut.rowBytes * 2);
    EXPECT_EQ(failureOfCall([&] { SaveBitmapFile(path, cut); }),
              failureOf<EInvalidGraphic>(Reason::RasterShortOfRows, "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です"));
    EXPECT_EQ(readFile(path), old);
}

}  // namespace
}  // namespace tessera
