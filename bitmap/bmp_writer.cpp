// Writing a BMP file. The layout, little-endian throughout:
//
//   offset  size  field
//   0       2     bfType            "BM"
//   2       4     bfSize            whole file
//   6       2     bfReserved1       0
//   8       2     bfReserved2       0
//   10      4     bfOffBits         14 + 40 + masks + 4 * table entries
//   14      4     biSize            40: always the plain info header
//   18      4     biWidth
//   22      4     biHeight          positive: rows are written bottom-up
//   26      2     biPlanes          1
//   28      2     biBitCount        1, 4, 8, 16, 24, 32
//   30      4     biCompression     0 BI_RGB, or 3 BI_BITFIELDS for the 5-6-5 layout
//   34      4     biSizeImage       stride * height
//   38      4     biXPelsPerMeter   0
//   42      4     biYPelsPerMeter   0
//   46      4     biClrUsed         table entries: 2, 16, 256 at 1, 4, 8 bits, else 0
//   50      4     biClrImportant    0
//   54            red, green, blue masks (4 bytes each) with BI_BITFIELDS only,
//                 then the table entries (blue, green, red, 0), then the rows.
//
// Each row takes `stride` bytes, a whole number of 4-byte words; the bytes past the last
// pixel are written as zero, as are the bits no colour uses (the top bit of a 15-bit
// pixel, the fourth byte of a 32-bit one), since readers differ in what they make of them.
#include "bitmap/bmp_writer.h"

#include <algorithm>
#include <cstring>

#include "bitmap/errors.h"
#include "bitmap/masked_copy.h"

namespace tessera {
namespace {

// How the bitmap goes into the file. A device raster (B, G, R, 0) is written as a plain
// 32-bit file.
struct FileLayout {
    unsigned bitCount = 32;
    std::uint32_t compression = BI_RGB;
    std::uint32_t maskBytes = 0;
    std::uint32_t tableEntries = 0;
    std::uint64_t rowBytes = 0;
    std::uint64_t offBits = 0;
    std::uint64_t imageBytes = 0;
};

FileLayout fileLayout(const Bitmap& b)
{
    FileLayout l;
    if (b.kind == RasterKind::Independent && b.bitCount != 0) {
        l.bitCount = b.bitCount;
        l.compression = b.compression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB;
    }
    l.maskBytes = l.compression == BI_BITFIELDS ? 12 : 0;
    l.tableEntries = l.bitCount <= 8 ? 1u << l.bitCount : 0;
    l.rowBytes = stride(static_cast<std::uint64_t>(std::max(b.width, 0)), l.bitCount);
    l.offBits = 14 + 40 + l.maskBytes + 4ull * l.tableEntries;
    l.imageBytes = l.rowBytes * static_cast<std::uint64_t>(std::max(b.height, 0));
    return l;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Rows per write: about a mebibyte, and at least one row.
constexpr std::uint64_t kChunkBytes = 1u << 20;

}  // namespace

std::uint64_t bitmapFileSize(const Bitmap& bitmap)
{
    const auto l = fileLayout(bitmap);
    return l.offBits + l.imageBytes;
}

std::vector<std::uint8_t> bitmapFileHeader(const Bitmap& bitmap)
{
    const auto l = fileLayout(bitmap);
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(l.offBits));
    // BITMAPFILEHEADER
    put16(out, 0x4D42);  // bfType "BM"
    put32(out, static_cast<std::uint32_t>(l.offBits + l.imageBytes));  // bfSize
    put16(out, 0);                                                     // bfReserved1
    put16(out, 0);                                                     // bfReserved2
    put32(out, static_cast<std::uint32_t>(l.offBits));                 // bfOffBits
    // BITMAPINFOHEADER
    put32(out, 40);                                                    // biSize
    put32(out, static_cast<std::uint32_t>(bitmap.width));              // biWidth
    put32(out, static_cast<std::uint32_t>(bitmap.height));             // biHeight
    put16(out, 1);                                                     // biPlanes
    put16(out, l.bitCount);                                            // biBitCount
    put32(out, l.compression);                                         // biCompression
    put32(out, static_cast<std::uint32_t>(l.imageBytes));              // biSizeImage
    put32(out, 0);                                                     // biXPelsPerMeter
    put32(out, 0);                                                     // biYPelsPerMeter
    put32(out, l.tableEntries);                                        // biClrUsed
    put32(out, 0);                                                     // biClrImportant
    if (l.maskBytes) {
        put32(out, bitmap.masks.red);
        put32(out, bitmap.masks.green);
        put32(out, bitmap.masks.blue);
    }
    // A shorter table than the depth allows is filled up with black.
    for (std::uint32_t i = 0; i < l.tableEntries; ++i) {
        const auto q = i < bitmap.colorTable.size() ? bitmap.colorTable[i] : RgbQuad{};
        out.push_back(q.blue);
        out.push_back(q.green);
        out.push_back(q.red);
        out.push_back(0);
    }
    return out;
}

void fileRows(const Bitmap& bitmap, std::int32_t firstRow, std::int32_t count, std::uint8_t* out)
{
    const auto l = fileLayout(bitmap);
    const auto rowBytes = static_cast<std::size_t>(l.rowBytes);
    const auto bits = static_cast<std::uint64_t>(bitmap.width) * l.bitCount;
    const auto usedBytes = static_cast<std::size_t>((bits + 7) / 8);
    const auto lastBits = static_cast<unsigned>(bits % 8);
    const bool clear15 = l.bitCount == 16 && l.compression == BI_RGB;
    const bool clear32 = l.bitCount == 32 && l.compression == BI_RGB;
    for (std::int32_t k = 0; k < count; ++k, out += rowBytes) {
        const auto* row = bitmap.row(firstRow + count - 1 - k);
        if (clear15)
            copyMaskedWords<std::uint16_t>(out, row, usedBytes / 2, 0x7FFF);
        else if (clear32)
            copyMaskedWords<std::uint32_t>(out, row, usedBytes / 4, 0x00FFFFFF);
        else
            std::memcpy(out, row, usedBytes);
        std::memset(out + usedBytes, 0, rowBytes - usedBytes);
        if (lastBits)
            out[usedBytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - lastBits));
    }
}

void SaveBitmapFile(const std::string& path, const Bitmap& bitmap, AtomicFile::Replace replace)
{
    if (bitmap.hasRaster() && bitmapFileSize(bitmap) > 0xFFFFFFFFu)
        throw EOutOfResources(std::string(messages::kOutOfResources));
    // A raster shorter than its rows (no reader or output bitmap makes one) is refused
    // rather than read past its end.
    if (bitmap.hasRaster() &&
        (bitmap.rowBytes == 0 || bitmap.rowBytes < fileLayout(bitmap).rowBytes || bitmap.raster.size() / bitmap.rowBytes <
                                                              static_cast<std::size_t>(std::max(bitmap.height, 0))))
        throw EInvalidGraphic(std::string(messages::kInvalidBitmap));
    AtomicFile file(path, replace);
    if (bitmap.hasRaster()) {
        const auto l = fileLayout(bitmap);
        file.reserve(l.offBits + l.imageBytes);
        file.write(bitmapFileHeader(bitmap));
        const auto rowsPerChunk =
            static_cast<std::int32_t>(std::clamp<std::uint64_t>(kChunkBytes / l.rowBytes, 1, bitmap.height));
        std::vector<std::uint8_t> chunk(static_cast<std::size_t>(l.rowBytes) * static_cast<std::size_t>(rowsPerChunk));
        // File order is bottom row first: walk the picture upwards a chunk at a time.
        for (std::int32_t end = bitmap.height; end > 0;) {
            const auto count = std::min(rowsPerChunk, end);
            fileRows(bitmap, end - count, count, chunk.data());
            file.write({chunk.data(), static_cast<std::size_t>(l.rowBytes) * static_cast<std::size_t>(count)});
            end -= count;
        }
    }
    file.commit();
}

}  // namespace tessera
