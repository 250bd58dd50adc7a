#include "bitmap/bmp_reader.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>


#include <gtest/gtest.h>

#include "bitmap/bitmap_row_reader.h"
#include "bitmap/bmp_layout.h"
#include "bitmap/errors.h"
#include "files/file_source.h"
#include "files/load_bitmap_file.h"
#include "tests/testkit/address_limit.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/pixels.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using testkit::BmpSpec;
using testkit::Failure;
using testkit::failureOf;
using testkit::failureOfCall;
using testkit::buildBmp;
using testkit::packRows;
using testkit::withMasks;
using Bytes = std::vector<std::uint8_t>;

// The two texts go with two exception classes: kReadError with EReadError for a file that ends too
// soon, kInvalid with EInvalidGraphic for a file whose values are not acceptable.
const std::string kReadError(messages::kStreamRead);
const std::string kInvalid(messages::kInvalidBitmap);

// Entry i is grey level i. The cast keeps 8 bits, so up to 256 entries are all different and an
// entry read from the wrong place shows.
std::vector<RgbQuad> greyTable(std::size_t entries)
{
    std::vector<RgbQuad> table;
    for (std::size_t i = 0; i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        table.push_back({v, v, v, 0});
    }
    return table;
}

// A valid 3×2 picture at the given depth, with a table where the depth needs one.
BmpSpec picture(std::uint16_t bitCount)
{
    // The pixel values are 0 and 1 because they fit every depth, down to 1 bit, so the same
    // picture serves all cases.
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.bitCount = bitCount;
    // Depths up to 8 bits store indexes and get a full table: 2, 16 or 256 entries. Deeper pixels
    // carry their own colour and need none.
    if (bitCount <= 8)
        s.table = greyTable(std::size_t{1} << bitCount);
    s.pixels = packRows({{1, 0, 1}, {0, 1, 1}}, bitCount);
    return s;
}

TEST(BmpReader, ClassifiesEachKindOfHeader)
{
    const ColourMasks rgb565{0xF800, 0x07E0, 0x001F};
    const ColourMasks rgb555{0x7C00, 0x03E0, 0x001F};
    const ColourMasks rgb888{0xFF0000, 0x00FF00, 0x0000FF};
    auto coreHeader = [](std::uint16_t bitCount) {
        BmpSpec s = picture(bitCount);
        s.headerSize = 12;
        return s;
    };
    auto rle = [](std::uint16_t bitCount) {
        BmpSpec s = picture(bitCount);
        s.compression = bitCount == 8 ? BI_RLE8 : BI_RLE4;
        s.pixels = {0, 1};
        return s;
    };
    auto infoHeaderOf = [](BmpSpec s, std::uint32_t size) {
        s.headerSize = size;
        return s;
    };
    const struct {
        const char* name;
        BmpSpec recipe;
        PixelFormat format;
    } cases[] = {
        {"1 bit", picture(1), PixelFormat::Bit1},
        {"4 bits", picture(4), PixelFormat::Bit4},
        {"8 bits", picture(8), PixelFormat::Bit8},
        {"16 bits without masks is 15 bits", picture(16), PixelFormat::Bit15},
        {"16 bits, masks 5-6-5", withMasks(picture(16), rgb565), PixelFormat::Bit16},
        {"16 bits, masks 5-5-5 is custom", withMasks(picture(16), rgb555), PixelFormat::Custom},
        {"16 bits, only green decides", withMasks(picture(16), {0x1, 0x07E0, 0x2}), PixelFormat::Bit16},
        {"24 bits", picture(24), PixelFormat::Bit24},
        {"32 bits", picture(32), PixelFormat::Bit32},
        {"32 bits with masks is custom", withMasks(picture(32), rgb888), PixelFormat::Custom},
        {"run-length 8", rle(8), PixelFormat::Device},
        {"run-length 4", rle(4), PixelFormat::Device},
        {"core header, 1 bit", coreHeader(1), PixelFormat::Bit1},
        {"core header, 8 bits", coreHeader(8), PixelFormat::Bit8},
        {"core header, 24 bits", coreHeader(24), PixelFormat::Bit24},
        {"52-byte header, masks inside it", withMasks(picture(16), rgb565, 52), PixelFormat::Bit16},
        {"108-byte header, masks inside it", withMasks(picture(16), rgb565, 108), PixelFormat::Bit16},
        {"124-byte header, 32 bits", infoHeaderOf(picture(32), 124), PixelFormat::Bit32},
        {"64-byte header taken like the larger ones", infoHeaderOf(picture(8), 64), PixelFormat::Bit8},
        {"header bytes 40..51 unused without BI_BITFIELDS", [&] {
             BmpSpec s = infoHeaderOf(picture(16), 108);
             s.masks = rgb565;
             return s;
         }(),
         PixelFormat::Bit15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = buildBmp(c.recipe);
        Bitmap bitmap;
        readBitmap(bytes, bitmap);
        EXPECT_EQ(bitmap.width, 3);
        EXPECT_EQ(bitmap.height, 2);
        EXPECT_EQ(bitmap.pixelFormat, c.format);
        const auto probed = parseLayout(bytes, bytes.size());  // the probe's verdict
        EXPECT_EQ((BitmapHeader{probed.width, probed.height, probed.pixelFormat}), (BitmapHeader{3, 2, c.format}));
        const bool device = c.format == PixelFormat::Device;
        EXPECT_EQ(bitmap.kind, device ? RasterKind::Device : RasterKind::Independent);
        EXPECT_EQ(bitmap.bitCount, device ? 32u : c.recipe.bitCount);
        EXPECT_EQ(bitmap.rowBytes, stride(3, bitmap.bitCount));
        EXPECT_EQ(bitmap.raster.size(), bitmap.rowBytes * 2);
        EXPECT_EQ(bitmap.colourTable.size(), c.recipe.table.size());
        EXPECT_EQ(bitmap.masks, c.recipe.compression == BI_BITFIELDS ? *c.recipe.masks : ColourMasks{});
    }
}

// Each row breaks one rule of a good file. The in-memory reader, the file reader, the
// probe and the row reader (before any row is asked for) must all give the same failure.
TEST(BmpReader, RefusesBrokenFilesWithTheirMessage)
{
    // Changes a copy of a valid recipe and builds the file from it. The base is the 8-bit picture
    // unless a case needs another depth, for example to put run-length 8 on 4-bit pixels.
    auto patched = [](std::function<void(BmpSpec&)> patch, BmpSpec s = picture(8)) {
        patch(s);
        return buildBmp(s);
    };
    // Writes biSize low byte first at byte 14, right behind the 14-byte file header, in a file
    // that is already built. The rest of the file thus stays as an ordinary header left it.
    auto withHeaderSizeField = [](Bytes bytes, std::uint32_t size) {
        for (int i = 0; i < 4; ++i)
            bytes[14 + i] = static_cast<std::uint8_t>(size >> (8 * i));
        return bytes;
    };
    // The size must not exceed the file's own, as resize would then add zero bytes instead of
    // cutting.
    auto cut = [](Bytes bytes, std::size_t size) {
        bytes.resize(size);
        return bytes;
    };
    const auto good8 = buildBmp(picture(8));
    const auto good16Masks = buildBmp(withMasks(picture(16), {0xF800, 0x07E0, 0x001F}));
    // Many cases share a class and a message, so the Reason is what shows that the intended check
    // fired and not a neighbouring one.
    const auto cutShort = [](Reason reason) { return failureOf<EReadError>(reason, kReadError); };
    const auto invalid = [](Reason reason) { return failureOf<EInvalidGraphic>(reason, kInvalid); };
    // Several rows fix the order of the checks. A wrong type wins over a header that is cut short.
    // A table of 2^32-1 entries is reported as too many, not as cut short, so the limit is tested
    // before the file's length. The cut sizes stop one byte early where they can: 14 + 40 + 256 ×
    // 4 - 1 lacks the last byte of the table. A height of INT32_MIN has no positive 32-bit
    // counterpart, so its size has to be worked out in wider numbers.
    const struct {
        const char* name;
        Bytes bytes;
        Failure failure;
    } cases[] = {
        {"1 byte", Bytes{'B'}, cutShort(Reason::HeaderCutShort)},
        {"13 bytes", cut(good8, 13), cutShort(Reason::HeaderCutShort)},
        {"type BA", patched([](BmpSpec& s) { s.type = 0x4142; }), invalid(Reason::BadSignature)},
        {"type checked before a short header", cut(patched([](BmpSpec& s) { s.type = 0x4142; }), 16),
         invalid(Reason::BadSignature)},
        {"ends inside the header size", cut(good8, 16), cutShort(Reason::HeaderCutShort)},
        {"ends inside the info header", cut(good8, 14 + 39), cutShort(Reason::HeaderCutShort)},
        {"ends inside a core header", cut(patched([](BmpSpec& s) { s.headerSize = 12; }), 14 + 11),
         cutShort(Reason::HeaderCutShort)},
        {"ends inside a 124-byte header", cut(patched([](BmpSpec& s) { s.headerSize = 124; }), 14 + 100),
         cutShort(Reason::HeaderCutShort)},
        {"header size 0xFFFFFFFF", withHeaderSizeField(good8, 0xFFFFFFFF), cutShort(Reason::HeaderCutShort)},
        {"header size 16", patched([](BmpSpec& s) { s.headerSize = 16; }), invalid(Reason::HeaderTooSmall)},
        {"header size 39", patched([](BmpSpec& s) { s.headerSize = 39; }), invalid(Reason::HeaderTooSmall)},
        {"header size 0", patched([](BmpSpec& s) { s.headerSize = 0; }), invalid(Reason::HeaderTooSmall)},
        {"planes 2", patched([](BmpSpec& s) { s.planes = 2; }), invalid(Reason::PlanesNotOne)},
        {"planes 0 in a core header", patched([](BmpSpec& s) { s.headerSize = 12, s.planes = 0; }),
         invalid(Reason::PlanesNotOne)},
        {"ends inside the masks", cut(good16Masks, 14 + 40 + 11), cutShort(Reason::MasksCutShort)},
        {"ends inside the colour table", cut(good8, 14 + 40 + 256 * 4 - 1), cutShort(Reason::TableCutShort)},
        {"ends inside a core colour table", cut(patched([](BmpSpec& s) { s.headerSize = 12; }), 14 + 12 + 767),
         cutShort(Reason::TableCutShort)},
        {"biClrUsed larger than the file", patched([](BmpSpec& s) { s.clrUsed = 200, s.table.resize(10); }),
         cutShort(Reason::TableCutShort)},
        {"table of 257 entries", patched([](BmpSpec& s) { s.clrUsed = 257, s.table.resize(257); }),
         invalid(Reason::TooManyTableEntries)},
        {"table of 2^32-1 entries", patched([](BmpSpec& s) { s.clrUsed = 0xFFFFFFFF; }),
         invalid(Reason::TooManyTableEntries)},
        {"width 0", patched([](BmpSpec& s) { s.width = 0; }), invalid(Reason::BadSize)},
        {"height 0", patched([](BmpSpec& s) { s.height = 0; }), invalid(Reason::BadSize)},
        {"negative width", patched([](BmpSpec& s) { s.width = -3; }), invalid(Reason::BadSize)},
        {"core header width 0", patched([](BmpSpec& s) { s.headerSize = 12, s.width = 0; }),
         invalid(Reason::BadSize)},
        {"2 bits per pixel", patched([](BmpSpec& s) { s.bitCount = 2, s.clrUsed = 4, s.table.resize(4); }),
         invalid(Reason::BadDepthCompression)},
        {"0 bits per pixel", patched([](BmpSpec& s) { s.bitCount = 0; }), invalid(Reason::BadDepthCompression)},
        {"64 bits per pixel", patched([](BmpSpec& s) { s.bitCount = 64; }), invalid(Reason::BadDepthCompression)},
        {"run-length 8 at 4 bits", patched([](BmpSpec& s) { s.compression = BI_RLE8; }, picture(4)),
         invalid(Reason::BadDepthCompression)},
        {"run-length 4 at 8 bits", patched([](BmpSpec& s) { s.compression = BI_RLE4; }),
         invalid(Reason::BadDepthCompression)},
        {"run-length top-down", patched([](BmpSpec& s) { s.compression = BI_RLE8, s.height = -2; }),
         invalid(Reason::BadDepthCompression)},
        {"bit fields at 8 bits", patched([](BmpSpec& s) { s.compression = BI_BITFIELDS; }),
         invalid(Reason::BadDepthCompression)},
        {"bit fields at 24 bits", patched([](BmpSpec& s) { s.compression = BI_BITFIELDS; }, picture(24)),
         invalid(Reason::BadDepthCompression)},
        {"JPEG data", patched([](BmpSpec& s) { s.compression = 4; }, picture(24)),
         invalid(Reason::BadDepthCompression)},
        {"alpha bit fields", patched([](BmpSpec& s) { s.compression = 6; }, picture(32)),
         invalid(Reason::BadDepthCompression)},
        // 3000000 × 2000000 at 24 bits: 18 TB, far beyond a BMP's 32-bit sizes.
        {"raster over 4 GiB", patched([](BmpSpec& s) { s.width = 3000000, s.height = 2000000; }, picture(24)),
         invalid(Reason::RasterTooLarge)},
        // 65536 × 65536 at 8 bits is exactly 4 GiB: one byte too many.
        {"raster of exactly 4 GiB", patched([](BmpSpec& s) { s.width = 65536, s.height = 65536; }),
         invalid(Reason::RasterTooLarge)},
        // Run-length files become 32-bit rasters: 40000 × 30000 × 4 is over 4 GiB.
        {"run-length raster over 4 GiB",
         patched([](BmpSpec& s) { s.compression = BI_RLE8, s.width = 40000, s.height = 30000; }),
         invalid(Reason::RasterTooLarge)},
        // Products that wrap 64 bits if multiplied carelessly.
        {"largest width and height",
         patched([](BmpSpec& s) { s.width = 0x7FFFFFFF, s.height = INT32_MIN; }, picture(32)),
         invalid(Reason::RasterTooLarge)},
    };
    testkit::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.file("case.bmp");
        testkit::writeFile(path, c.bytes);
        // A new bitmap for each case, so the last check can tell that none of the failed reads
        // gave it a raster.
        Bitmap bitmap;
        EXPECT_EQ(failureOfCall([&] { readBitmap(c.bytes, bitmap); }), c.failure);
        EXPECT_EQ(failureOfCall([&] { LoadBitmapFile(path, bitmap); }), c.failure);
        EXPECT_EQ(failureOfCall([&] { probeBitmapFile(path); }), c.failure);
        // No row is asked for, so the failure has to come from constructing the row reader, from a
        // file here and from memory in the next check.
        EXPECT_EQ(failureOfCall([&] { BitmapRowReader{openFileSource(path)}; }), c.failure);
        EXPECT_EQ(failureOfCall([&] { BitmapRowReader{std::span(c.bytes)}; }), c.failure);
        EXPECT_FALSE(bitmap.hasRaster());
    }
}

TEST(BmpReader, AcceptsTheLimitsOfWhatCanBeRead)
{
    const struct {
        const char* name;
        BmpSpec recipe;
        std::int32_t width;
        std::int32_t height;
    } cases[] = {
        // Read as signed 16-bit numbers these would be negative.
        {"core header width is unsigned", [] {
             // As a signed number 0xFFFF would be -1 and be refused as a bad size. The row needs
             // 8192 bytes and the file holds 8, which is no error: missing pixel data reads as
             // zero.
             BmpSpec s = picture(1);
             s.headerSize = 12, s.width = 0xFFFF, s.height = 1;
             return s;
         }(),
         0xFFFF, 1},
        {"core header height is unsigned", [] {
             // 0x8001 is 32769, or -32767 if taken as signed. That would pass for a top-down
             // picture, which is why topDown is checked below as well.
             BmpSpec s = picture(1);
             s.headerSize = 12, s.width = 1, s.height = 0x8001;
             return s;
         }(),
         1, 0x8001},
        {"256 table entries after masks", [] {
             // 256 entries is the largest table accepted, also at 16 bits where the pixels do not
             // use it. Pixel data then starts at 14 + 40 + 12 + 1024 = 1090.
             BmpSpec s = withMasks(picture(16), {0xF800, 0x07E0, 0x001F});
             s.clrUsed = 256, s.table = greyTable(256);
             return s;
         }(),
         3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = buildBmp(c.recipe);
        Bitmap bitmap;
        readBitmap(bytes, bitmap);
        EXPECT_EQ(bitmap.width, c.width);
        EXPECT_EQ(bitmap.height, c.height);
        EXPECT_FALSE(bitmap.topDown);
    }
}

// Where the pixel data lies and how much of it is taken: where bfOffBits says when that
// is after the headers and table and inside the file (some writers leave a gap), else
// right after the table.
TEST(BmpReader, TakesPixelDataWhereBfOffBitsSaysOrRightAfterTheTable)
{
    const Bytes rows24 = packRows({{0x112233, 0x445566}, {0x778899, 0xAABBCC}}, 24);  // 2 × 2, 8 bytes a row
    // The patch runs last, so a case can replace the size, the pixels or anything else set here.
    auto spec24 = [&](std::function<void(BmpSpec&)> patch) {
        BmpSpec s;
        s.width = 2, s.height = 2, s.pixels = rows24;
        patch(s);
        return s;
    };
    auto zeros = [](std::size_t n) { return Bytes(n, 0); };
    auto join = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // One whole row of 8 bytes and the first 4 bytes of the next, so the data breaks off inside a
    // row.
    const Bytes first12(rows24.begin(), rows24.begin() + 12);
    // The headers end at 14 + 40 = 54 and the 16 pixel bytes at 70, and the offsets below are
    // counted from there. Filler bytes are 0xEE, a value that occurs in no expected raster, so
    // reading a gap or a surplus byte shows up in the comparison.
    const struct {
        const char* name;
        BmpSpec recipe;
        Bytes raster;
    } cases[] = {
        {"as stored", spec24([](BmpSpec&) {}), rows24},
        {"bfOffBits past the end of the file is not followed", spec24([](BmpSpec& s) { s.offBits = 200; }), rows24},
        {"bfOffBits past a gap after the headers is followed", spec24([&](BmpSpec& s) {
             // Pixel data starts at 60. Starting at 54 instead would put six 0xEE bytes at the
             // front of the raster.
             s.offBits = 54 + 6, s.pixels = join(Bytes(6, 0xEE), rows24);
         }),
         rows24},
        {"bfOffBits past a gap after the table is followed", spec24([&](BmpSpec& s) {
             // Five table entries take 20 bytes, so the table ends at 74 and the data starts at 77
             // after a gap of three.
             s.clrUsed = 5, s.table = greyTable(5);
             s.offBits = 54 + 20 + 3, s.pixels = join(Bytes(3, 0xEE), rows24);
         }),
         rows24},
        {"bfOffBits into the table is not followed", spec24([&](BmpSpec& s) {
             // Offset 62 lies inside the table, which runs from 54 to 74. Following it would take
             // table entries for pixels, so the data is read from 74.
             s.clrUsed = 5, s.table = greyTable(5), s.offBits = 54 + 8;
         }),
         rows24},
        {"a gap, then short pixel data: the rest is zero", spec24([&](BmpSpec& s) {
             // The offset leads to 12 bytes where the raster needs 16. It is followed all the
             // same, and the last 4 bytes are filled with zeros.
             s.offBits = 54 + 4, s.pixels = join(Bytes(4, 0xEE), first12);
         }),
         join(first12, zeros(4))},
        {"bfOffBits at the very end of the file is not followed", spec24([&](BmpSpec& s) {
             // 54 + 16 = 70 is the file's length, so no byte lies at that offset. Following it
             // would give an all-zero raster.
             s.offBits = 54 + 16;
         }),
         rows24},
        {"bfOffBits pointing into the header is not followed", spec24([](BmpSpec& s) { s.offBits = 20; }),
         rows24},
        {"biClrUsed 5 at 24 bits: a table to skip", spec24([](BmpSpec& s) {
             // A 24-bit picture needs no table, but the 20 bytes this one takes up still have to
             // be passed over to reach the pixels.
             s.clrUsed = 5, s.table = greyTable(5);
         }),
         rows24},
        {"short pixel data: the rest is zero", spec24([&](BmpSpec& s) { s.pixels = first12; }),
         join(first12, zeros(4))},
        {"no pixel data at all", spec24([](BmpSpec& s) { s.pixels.clear(); }), zeros(16)},
        {"surplus bytes ignored", spec24([&](BmpSpec& s) { s.pixels = join(rows24, Bytes(9, 0xEE)); }), rows24},
        {"surplus within a large biSizeImage ignored", spec24([&](BmpSpec& s) {
             // A biSizeImage above the raster's 16 bytes must not make the reader take more than
             // fits.
             s.sizeImage = 1000, s.pixels = join(rows24, Bytes(9, 0xEE));
         }),
         rows24},
        {"biSizeImage smaller than the raster limits what is taken", spec24([](BmpSpec& s) { s.sizeImage = 12; }),
         join(first12, zeros(4))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        readBitmap(buildBmp(c.recipe), bitmap);
        EXPECT_EQ(Bytes(bitmap.raster.begin(), bitmap.raster.end()), c.raster);
        EXPECT_EQ(bitmap.pixelFormat, PixelFormat::Bit24);
    }
}

TEST(BmpReader, KeepsTheRowOrderOfTheFile)
{
    // Both files store the same rows and differ in the sign of the height, so any difference in
    // what row(0) shows comes from that sign.
    for (const std::int32_t height : {2, -2}) {
        SCOPED_TRACE(height);
        BmpSpec s;
        s.width = 1, s.height = height;
        // The colours are written as red, green, blue numbers, so 0x0000FF is blue and is stored
        // as the bytes FF 00 00.
        s.pixels = packRows({{0x0000FF}, {0xFF0000}}, 24);
        Bitmap bitmap;
        readBitmap(buildBmp(s), bitmap);
        // The sign goes into topDown, and the height itself is always the positive row count.
        EXPECT_EQ(bitmap.height, 2);
        EXPECT_EQ(bitmap.topDown, height < 0);
        // The first stored row is blue; it is the top row only in a top-down file.
        const std::uint8_t* top = bitmap.row(0);
        EXPECT_EQ(top[0], height < 0 ? 0xFF : 0x00) << "blue byte of the top row";
        EXPECT_EQ(top[2], height < 0 ? 0x00 : 0xFF) << "red byte of the top row";
    }
}

TEST(BmpReader, WidensCoreHeaderTableEntries)
{
    BmpSpec s = picture(8);
    s.headerSize = 12;
    for (std::size_t i = 0; i < s.table.size(); ++i)
        s.table[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7, 0};
    const auto bytes = buildBmp(s);
    ASSERT_EQ(bytes.size(), 14u + 12 + 256 * 3 + 8);
    Bitmap bitmap;
    readBitmap(bytes, bitmap);
    ASSERT_EQ(bitmap.colourTable.size(), 256u);
    EXPECT_EQ(bitmap.colourTable[0], (RgbQuad{0, 255, 7, 0}));
    EXPECT_EQ(bitmap.colourTable[200], (RgbQuad{200, 55, 7, 0}));
    EXPECT_EQ(bitmap.raster, Raster(s.pixels.begin(), s.pixels.end()));
}

// Run-length data decoded into B, G, R, 0 pixels. Colours: index i is (R, G, B) =
// (0x80 + i, 0x10 + i, i); a 6-entry table, so indices from 6 on have no colour.
TEST(BmpReader, DecodesRunLengthDataThroughTheTable)
{
    constexpr int kBlank = -1;  // a pixel the data never reaches
    // Run-length data fills the picture from the bottom row up, so the first inner list is the
    // bottom row. In the first case 3, 1 writes three pixels of index 1, then 1, 2 one of index 2;
    // 0, 0 ends the row, 4, 3 fills the next and 0, 1 ends the picture. In the delta case 0, 2, 1,
    // 1 moves one right and one up before 2, 5 writes two pixels.
    const struct {
        const char* name;
        unsigned bitCount;
        std::int32_t width;
        std::int32_t height;
        Bytes data;
        std::vector<std::vector<int>> rowsFromBottom;
    } cases[] = {
        {"runs and end of row", 8, 4, 2, {3, 1, 1, 2, 0, 0, 4, 3, 0, 1}, {{1, 1, 1, 2}, {3, 3, 3, 3}}},
        {"literal run padded to a word", 8, 5, 1, {0, 3, 1, 2, 3, 0, 2, 4, 0, 1}, {{1, 2, 3, 4, 4}}},
        {"delta moves right and up", 8, 4, 2, {0, 2, 1, 1, 2, 5, 0, 1},
         {{kBlank, kBlank, kBlank, kBlank}, {kBlank, 5, 5, kBlank}}},
        {"end of picture stops decoding", 8, 4, 1, {1, 5, 0, 1, 1, 4}, {{5, kBlank, kBlank, kBlank}}},
        {"run past the row end is cut off", 8, 4, 2, {6, 4, 0, 1}, {{4, 4, 4, 4}, {kBlank, kBlank, kBlank, kBlank}}},
        {"literal past the row end is cut off", 8, 2, 2, {0, 4, 1, 2, 3, 4, 0, 0, 1, 5},
         {{1, 2}, {5, kBlank}}},
        {"delta past the right edge", 8, 4, 2, {0, 2, 10, 0, 2, 5, 0, 0, 2, 3},
         {{kBlank, kBlank, kBlank, kBlank}, {3, 3, kBlank, kBlank}}},
        {"delta past the top", 8, 2, 2, {0, 2, 0, 200, 2, 5, 0, 0, 2, 4}, {{kBlank, kBlank}, {kBlank, kBlank}}},
        {"rows beyond the picture are ignored", 8, 2, 1, {2, 1, 0, 0, 2, 2, 0, 0, 2, 3}, {{1, 1}}},
        {"no end marker", 8, 4, 1, {2, 3}, {{3, 3, kBlank, kBlank}}},
        {"data ends inside a literal run", 8, 4, 1, {0, 5, 1, 2}, {{1, 2, kBlank, kBlank}}},
        {"data ends inside a delta", 8, 4, 1, {1, 1, 0, 2, 1}, {{1, kBlank, kBlank, kBlank}}},
        {"odd byte at the end", 8, 4, 1, {1, 1, 7}, {{1, kBlank, kBlank, kBlank}}},
        {"index without a table entry is black", 8, 3, 1, {3, 200, 0, 1}, {{200, 200, 200}}},
        {"4 bits: nibbles alternate, high first", 4, 5, 1, {5, 0x12, 0, 1}, {{1, 2, 1, 2, 1}}},
        {"4 bits: literal nibbles", 4, 4, 2, {4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1},
         {{1, 2, 1, 2}, {3, 4, 5, kBlank}}},
        {"4 bits: literal of 3 bytes padded to a word", 4, 7, 1, {0, 5, 0x12, 0x34, 0x50, 0, 2, 0x55, 0, 1},
         {{1, 2, 3, 4, 5, 5, 5}}},
    };
    // Blank pixels and indexes without a table entry both come out black. Index 3 gives red 0x83,
    // green 0x13 and blue 0x03, so each channel can be recognised by its value.
    auto colour = [](int index) -> std::uint32_t {
        if (index < 0 || index >= 6)
            return 0;
        return (0x80u + index) << 16 | (0x10u + index) << 8 | static_cast<unsigned>(index);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpSpec s;
        s.width = c.width, s.height = c.height;
        s.bitCount = static_cast<std::uint16_t>(c.bitCount);
        s.compression = c.bitCount == 8 ? BI_RLE8 : BI_RLE4;
        s.clrUsed = 6;
        // The entries are pushed blue first, the reverse of the order in which colour() builds its
        // number.
        for (std::uint8_t i = 0; i < 6; ++i)
            s.table.push_back({i, static_cast<std::uint8_t>(0x10 + i), static_cast<std::uint8_t>(0x80 + i), 0});
        s.pixels = c.data;
        s.sizeImage = static_cast<std::uint32_t>(c.data.size());
        Bitmap bitmap;
        readBitmap(buildBmp(s), bitmap);
        ASSERT_EQ(bitmap.kind, RasterKind::Device);
        // At 4 bytes a pixel a row always ends on a whole word, so the size has no padding in it.
        ASSERT_EQ(bitmap.raster.size(), static_cast<std::size_t>(c.width) * c.height * 4);
        // Stored as B, G, R, 0: the fourth byte must be 0 for the numbers to agree.
        const auto fromTheTop = [&](std::int32_t x, std::int32_t y) {
            // Turns a row counted from the top into one counted from the bottom: with a height of
            // 2, y = 0 takes list 1.
            return colour(c.rowsFromBottom[std::size_t(c.height - 1 - y)][std::size_t(x)]);
        };
        EXPECT_TRUE(testkit::samePixels({c.width, c.height, fromTheTop}, testkit::storedPixels(bitmap)));
    }
}

// The run-length data taken is bounded by biSizeImage, or stride × height when it is 0.
TEST(BmpReader, BoundsRunLengthDataByItsAnnouncedSize)
{
    BmpSpec s = picture(8);
    s.width = 4, s.height = 1;
    s.compression = BI_RLE8;
    // Four runs of one pixel each, and no end marker, so nothing but the announced size can stop
    // the decoder.
    s.pixels = {1, 1, 1, 2, 1, 3, 1, 4};
    // 4 bytes cover the first two runs. The picture gets greys 1 and 2, and its last two pixels
    // stay zero although the file holds runs for them.
    s.sizeImage = 4;
    Bitmap bitmap;
    readBitmap(buildBmp(s), bitmap);
    EXPECT_EQ(bitmap.raster, (Raster{1, 1, 1, 0, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

void expectSame(const Bitmap& a, const Bitmap& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.topDown, b.topDown);
    EXPECT_EQ(a.bitCount, b.bitCount);
    EXPECT_EQ(a.compression, b.compression);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.pixelFormat, b.pixelFormat);
    EXPECT_EQ(a.colourTable, b.colourTable);
    EXPECT_EQ(a.masks, b.masks);
    EXPECT_EQ(a.rowBytes, b.rowBytes);
    EXPECT_EQ(a.raster, b.raster);
}

TEST(BmpReader, LeavesTheBitmapAsItWasAfterAFailure)
{
    // The kept image has masks, a compression other than BI_RGB and top-down rows. A failed read
    // that reset any of these to its default would be seen.
    BmpSpec good = withMasks(picture(16), {0xF800, 0x07E0, 0x001F});
    good.height = -2;
    Bitmap expected;
    readBitmap(buildBmp(good), expected);

    BmpSpec planes = picture(8);
    planes.planes = 3;
    auto shortTable = buildBmp(picture(4));
    // The 4-bit file's table runs from 54 to 118, so 60 bytes leave one and a half entries. The
    // headers are good and the failure comes after them, when there is more that could already
    // have been changed.
    shortTable.resize(60);
    testkit::TempDir dir;
    const std::vector<std::pair<const char*, Bytes>> bad = {
        {"bad type", Bytes{'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"planes", buildBmp(planes)},
        {"short table", shortTable},
    };
    // Declared outside the loop: the same image has to survive all the failures one after another,
    // not just one of them.
    Bitmap bitmap;
    readBitmap(buildBmp(good), bitmap);
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        EXPECT_THROW(readBitmap(bytes, bitmap), Exception);
        expectSame(bitmap, expected);
        testkit::writeFile(dir.file("bad.bmp"), bytes);
        EXPECT_THROW(LoadBitmapFile(dir.file("bad.bmp"), bitmap), Exception);
        expectSame(bitmap, expected);
    }
    // Here the failure comes from opening the file, before there are any bytes to read, and the
    // image has to survive that as well.
    EXPECT_THROW(LoadBitmapFile(dir.file("missing.bmp"), bitmap), EFOpenError);
    expectSame(bitmap, expected);
}

// Each read replaces everything, whatever the bitmap held before.
TEST(BmpReader, ReplacesTheWholeImage)
{
    BmpSpec rle = picture(8);
    rle.compression = BI_RLE8;
    rle.pixels = {3, 1, 0, 1};
    const std::vector<BmpSpec> sequence = {
        withMasks(picture(32), {0xFF0000, 0xFF00, 0xFF}), picture(8), rle, picture(24), picture(1),
    };
    Bitmap reused;
    for (const auto& recipe : sequence) {
        const auto bytes = buildBmp(recipe);
        Bitmap fresh;
        readBitmap(bytes, fresh);
        readBitmap(bytes, reused);
        expectSame(reused, fresh);
    }
    readBitmap({}, reused);
    expectSame(reused, Bitmap{});
}

#if !defined(__SANITIZE_ADDRESS__)
// "kept" when reading `bytes` with 1 GiB of address space to spare fails for want of
// memory, named so, and keeps the bitmap's earlier image.
std::string readUnderAddressCap(const Bytes& bytes)
{
    const auto [report, death] = testkit::underAddressLimit(std::uint64_t{1} << 30, [&]() -> std::string {
        Bitmap bitmap;
        readBitmap(buildBmp(picture(8)), bitmap);
        const Bitmap before = bitmap;
        try {
            readBitmap(bytes, bitmap);
        } catch (const EOutOfMemory& e) {
            const bool kept = bitmap.raster == before.raster && bitmap.width == before.width;
            const bool named = e.reason() == Reason::OutOfMemory && e.what() == std::string(messages::kOutOfMemory);
            return named && kept ? "kept" : "named " + std::to_string(named) + ", kept " + std::to_string(kept);
        }
        return "read";
    });
    return report + death;
}
#endif

// 32768 × 32768 at 24 bits is a 3 GiB raster: a valid BMP, but more than this process
// may have once its address space is capped.
TEST(BmpReader, ReportsARasterThatCannotBeAllocated)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs address space beyond any useful cap";
#else
    BmpSpec huge;
    huge.width = 32768, huge.height = 32768;
    const auto bytes = buildBmp(huge);
    EXPECT_EQ(readUnderAddressCap(bytes), "kept");
#endif
}

TEST(BmpReader, ReadsAnEmptyFileAsAnEmptyBitmap)
{
    testkit::TempDir dir;
    const auto path = dir.file("empty.bmp");
    testkit::writeFile(path, {});
    Bitmap bitmap;
    // The bitmap holds a picture first, otherwise the checks below would also pass if the load did
    // nothing.
    readBitmap(buildBmp(picture(24)), bitmap);
    LoadBitmapFile(path, bitmap);
    EXPECT_EQ(bitmap.width, 0);
    EXPECT_EQ(bitmap.height, 0);
    EXPECT_EQ(bitmap.pixelFormat, PixelFormat::Device);
    EXPECT_FALSE(bitmap.hasRaster());
    // The probe and the row reader treat zero bytes the same way, as a 0 × 0 picture and not as a
    // header cut short. A file of a single byte is already an error.
    EXPECT_EQ(probeBitmapFile(path), (BitmapHeader{0, 0, PixelFormat::Device}));
    const BitmapRowReader rows(openFileSource(path));
    EXPECT_EQ(rows.shape().width, 0);
    EXPECT_EQ(rows.shape().height, 0);
}

}  // namespace
}  // namespace tessera
