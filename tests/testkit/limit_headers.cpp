/*
 * Builds a table of BMP files as bytes and pairs each with the result a reader must give: a
 * picture with its raster size, or an exact failure. The small helpers take a BmpSpec by value and
 * return it changed, so they nest: header() makes the base, and withPixels(), withTable(),
 * runLength() and coreHeader() alter it. readAs() builds the finished spec and works out the
 * expected values from it. refused() takes bytes that are already built, because cut() can shorten
 * a file only after buildBmp() has run.
 */
#include "tests/testkit/limit_headers.h"

#include <climits>

#include "tests/testkit/bmp_builder.h"

namespace tessera::testkit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The base of the rows: a 40-byte header with no pixel data. Sizes go in unchecked, so zero,
// negative and huge ones reach the file as given.
BmpSpec header(std::uint16_t bitCount, std::int32_t width, std::int32_t height)
{
    BmpSpec s;
    s.width = width, s.height = height, s.bitCount = bitCount;
    // A depth of 8 or less gets a full table of 2^bitCount entries while clrUsed stays 0: at 4
    // bits that is 16 entries of 4 bytes, so the file is 14 + 40 + 64 = 118 bytes.
    if (bitCount <= 8)
        s.table.assign(std::size_t{1} << bitCount, RgbQuad{0x40, 0x80, 0xC0, 0});
    return s;
}

BmpSpec withPixels(BmpSpec s, std::size_t bytes)
{
    // The bytes run 1, 8, 15 and so on, modulo 256. As 7 is odd, the pattern repeats only after
    // 256 bytes, so pixels read from a wrong offset seldom match by chance.
    for (std::size_t i = 0; i < bytes; ++i)
        s.pixels.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    return s;
}

// The count in the header and the entries really written are set apart, so a header can claim
// 0xFFFFFFFF entries while the file holds none.
BmpSpec withTable(BmpSpec s, std::uint32_t clrUsed, std::size_t entries)
{
    s.clrUsed = clrUsed;
    s.table.assign(entries, RgbQuad{1, 2, 3, 0});
    return s;
}

// `data` is the raw code stream. {200, 1, 0, 0, 0, 2, 10, 255, 50, 2, 0, 1} draws 200 pixels of
// index 1, ends the row, moves 10 right and 255 up, draws 50 pixels of index 2 and ends the
// picture.
BmpSpec runLength(std::uint16_t bitCount, std::int32_t width, std::int32_t height, Bytes data)
{
    BmpSpec s = header(bitCount, width, height);
    // Every depth but 8 is marked BI_RLE4, so pass only 4 or 8.
    s.compression = bitCount == 8 ? BI_RLE8 : BI_RLE4;
    s.pixels = std::move(data);
    return s;
}

// A core header stores width and height in 16 bits each, so 65535 is the largest size it can
// carry.
BmpSpec coreHeader(BmpSpec s)
{
    s.headerSize = 12;
    return s;
}

// End-of-row codes and deltas that climb a tall picture a row, then 255 rows, at a time.
Bytes climbingCodes()
{
    Bytes data;
    // Each round draws one pixel of index i modulo 256, ends the row (0, 0) and moves up 255 more
    // (0, 2, 0, 255), 256 rows in all. 2000 rounds climb 512,000 rows, which stays inside the 2^20
    // rows of the picture that uses them.
    for (int i = 0; i < 2000; ++i)
        data.insert(data.end(), {1, static_cast<std::uint8_t>(i), 0, 0, 0, 2, 0, 255});
    data.insert(data.end(), {0, 1});
    return data;
}

// `size` must not exceed the length of the file: resize() would otherwise add zero bytes instead
// of cutting.
Bytes cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// The raster size is worked out from the spec, not taken from the reader under test, so the two
// can be compared.
LimitHeader readAs(std::string name, const BmpSpec& recipe, PixelFormat format)
{
    // A top-down file is expected to read with a positive height. INT_MIN has no positive
    // counterpart in 32 bits, so a spec of that height must not come here; its row goes through
    // refused().
    const std::int32_t height = recipe.height < 0 ? -recipe.height : recipe.height;
    // Run-length files are expected as Device pictures of 32 bits a pixel, whatever depth they
    // store: 0x3FFFFFFF x 1 at 4 bits counts as 4 GiB - 4 bytes.
    const unsigned rasterBits = format == PixelFormat::Device ? 32 : recipe.bitCount;
    return {std::move(name), buildBmp(recipe), BitmapHeader{recipe.width, height, format}, kNoFailure,
            stride(static_cast<std::uint64_t>(recipe.width), rasterBits) * static_cast<std::uint64_t>(height)};
}

// rasterBytes keeps its default of 0, and `read` stays empty.
LimitHeader refused(std::string name, Bytes bytes, Failure failure)
{
    return {std::move(name), std::move(bytes), std::nullopt, std::move(failure)};
}

}  // namespace

const std::vector<LimitHeader>& headersNearTheLimits()
{
    // Failures compare by message as well as by reason and class, so these texts must match the
    // thrown ones byte for byte, half-width characters included.
    const std::string invalidBitmap = "ﾋﾞｯﾄﾏｯﾌﾟｲﾒｰｼﾞが不正です";
    const std::string readError = "ｽﾄﾘｰﾑからの読み込みｴﾗｰ";
    const auto badSize = failureOf<EInvalidGraphic>(Reason::BadSize, invalidBitmap);
    const auto tooLarge = failureOf<EInvalidGraphic>(Reason::RasterTooLarge, invalidBitmap);
    const auto tooManyEntries = failureOf<EInvalidGraphic>(Reason::TooManyTableEntries, invalidBitmap);
    const ColourMasks rgb565{0xF800, 0x07E0, 0x001F};
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // Many rows stand in pairs around the limit: at 32 bits 0x3FFFFFFF x 1 takes 2^32 - 4 bytes
    // and is read, while 0x40000000 x 1 takes 2^32 and is refused. When a limit moves, both sides
    // need new sizes.
    static const std::vector<LimitHeader> rows = {
        readAs("1 x 1 at 24 bits", withPixels(header(24, 1, 1), 4), PixelFormat::Bit24),
        readAs("1 x 1 at 1 bit, top-down", withPixels(header(1, 1, -1), 4), PixelFormat::Bit1),
        readAs("32767 x 1 at 1 bit", withPixels(header(1, 32767, 1), 100), PixelFormat::Bit1),
        readAs("1 x 32767 at 8 bits", withPixels(header(8, 1, 32767), 1000), PixelFormat::Bit8),
        // The 54-byte file: a raster of 4 GiB - 256 KiB and no byte of it in the file.
        readAs("32767 x 32767 at 32 bits, no pixel data", header(32, 32767, 32767), PixelFormat::Bit32),
        // The 118-byte file: one row of 512 MiB.
        readAs("0x3FFFFFFF x 1 at 4 bits, no pixel data", header(4, 0x3FFFFFFF, 1), PixelFormat::Bit4),
        readAs("2^31 - 1 x 1 at 1 bit", withPixels(header(1, INT_MAX, 1), 64), PixelFormat::Bit1),
        readAs("0x3FFFFFFF x 1 at 32 bits: a raster of 4 GiB - 4", header(32, 0x3FFFFFFF, 1), PixelFormat::Bit32),
        readAs("65535 x 65535 at 8 bits: a raster of 4 GiB - 64 KiB", withPixels(header(8, 65535, 65535), 4096),
               PixelFormat::Bit8),
        // The 66 KB file that used to take 322 MiB joined twice.
        readAs("8192 x 8192 at 24 bits, 66 KB of data", withPixels(header(24, 8192, 8192), 66000), PixelFormat::Bit24),
        readAs("65535 x 16384 at 32 bits, top-down", withPixels(header(32, 65535, -16384), 5000), PixelFormat::Bit32),
        readAs("1 x 2^20 at 8 bits, top-down", withPixels(header(8, 1, -(1 << 20)), 3000), PixelFormat::Bit8),
        readAs("a table of 256 entries at 8 bits", withPixels(withTable(header(8, 5, 3), 256, 256), 24),
               PixelFormat::Bit8),
        readAs("a table of 256 entries at 1 bit", withPixels(withTable(header(1, 5, 3), 256, 256), 12),
               PixelFormat::Bit1),
        readAs("32767 x 32767 at 16 bits, masks 5-6-5", withPixels(withMasks(header(16, 32767, 32767), rgb565), 700),
               PixelFormat::Bit16),
        readAs("32767 x 32767 at 32 bits with masks", withMasks(header(32, 32767, 32767), {0xFF0000, 0xFF00, 0xFF}),
               PixelFormat::Custom),
        readAs("run-length 8, 32767 x 32767", runLength(8, 32767, 32767, {200, 1, 0, 0, 0, 2, 10, 255, 50, 2, 0, 1}),
               PixelFormat::Device),
        readAs("run-length 4, 0x3FFFFFFF x 1", runLength(4, 0x3FFFFFFF, 1, {255, 0x12, 0, 2, 255, 0, 9, 0x34, 0, 1}),
               PixelFormat::Device),
        readAs("run-length 8, 3 x 2^20, rows climbed by end-of-row codes and deltas",
               runLength(8, 3, 1 << 20, climbingCodes()), PixelFormat::Device),
        readAs("core header, 65535 x 65535 at 1 bit", coreHeader(withPixels(header(1, 65535, 65535), 500)),
               PixelFormat::Bit1),

        refused("width 0", buildBmp(withPixels(header(24, 0, 1), 4)), badSize),
        refused("height 0", buildBmp(withPixels(header(24, 1, 0), 4)), badSize),
        refused("width -1", buildBmp(withPixels(header(24, -1, 1), 4)), badSize),
        refused("0x40000000 x 1 at 32 bits: a raster of 4 GiB", buildBmp(header(32, 0x40000000, 1)), tooLarge),
        refused("65536 x 65536 at 8 bits: a raster of 4 GiB", buildBmp(header(8, 65536, 65536)), tooLarge),
        refused("2^31 - 1 x 2^31 - 1 at 32 bits", buildBmp(header(32, INT_MAX, INT_MAX)), tooLarge),
        refused("1 x 2^31 - 1 at 8 bits", buildBmp(header(8, 1, INT_MAX)), tooLarge),
        refused("2^31 - 1 x 1 at 24 bits", buildBmp(header(24, INT_MAX, 1)), tooLarge),
        refused("1 x -(2^31 - 1) at 1 bit", buildBmp(header(1, 1, -INT_MAX)), tooLarge),
        refused("1 x -2^31 at 1 bit", buildBmp(header(1, 1, INT_MIN)), tooLarge),
        refused("a table of 257 entries", buildBmp(withTable(header(8, 5, 3), 257, 257)), tooManyEntries),
        refused("a table of 2^32 - 1 entries", buildBmp(withTable(header(8, 5, 3), 0xFFFFFFFF, 0)), tooManyEntries),
        refused("run-length 8, 32768 x 32768: a device raster of 4 GiB",
                buildBmp(runLength(8, 32768, 32768, {0, 1})), tooLarge),
        refused("run-length 4, 0x40000000 x 1", buildBmp(runLength(4, 0x40000000, 1, {0, 1})), tooLarge),
        refused("run-length 8, top-down", buildBmp(runLength(8, 4, -4, {0, 1})),
                failureOf<EInvalidGraphic>(Reason::BadDepthCompression, invalidBitmap)),
        refused("masks cut short", cut(buildBmp(withMasks(header(16, 4, 4), rgb565)), 14 + 40 + 8),
                failureOf<EReadError>(Reason::MasksCutShort, readError)),
        refused("a table of 256 entries cut short", cut(buildBmp(header(8, 4, 4)), 14 + 40 + 1023),
                failureOf<EReadError>(Reason::TableCutShort, readError)),
        refused("a 124-byte header cut short", cut(buildBmp([] {
                    BmpSpec s = header(24, 4, 4);
                    // header() leaves the size at 40, so the larger header is set here. The cut
                    // then keeps the 14-byte file header and 100 of these 124 bytes.
                    s.headerSize = 124;
                    return s;
                }()), 14 + 100),
                failureOf<EReadError>(Reason::HeaderCutShort, readError)),
    };
    return rows;
}

}  // namespace tessera::testkit
