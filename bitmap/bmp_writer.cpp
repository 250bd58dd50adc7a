#include "bitmap/bmp_writer.h"

#include <algorithm>
#include <cstring>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_layout.h"
#include "bitmap/masked_copy.h"
#include "bitmap/pixel_codes.h"

namespace tessera {
namespace {

// How the bitmap goes into the file: always a 40-byte info header, bottom-up rows, no
// run-length data. A device raster (B, G, R, 0) is written as a plain 32-bit file. The
// bytes past each row's last pixel are written as zero, as are the bits no colour uses
// (the top bit of a 15-bit pixel, the fourth byte of a 32-bit one), since readers
// differ in what they make of them.
struct FileLayout {
    unsigned bitCount = 32;
    std::uint32_t compression = BI_RGB;
    std::uint32_t maskBytes = 0;
    std::uint32_t tableEntries = 0;
    std::uint64_t rowBytes = 0;
    std::uint64_t offBits = 0;
    std::uint64_t imageBytes = 0;
};

FileLayout fileLayout(const Bitmap& b, TableLength table = TableLength::Full)
{
    FileLayout l;
    if (b.kind == RasterKind::Independent && b.bitCount != 0) {
        l.bitCount = b.bitCount;
        l.compression = b.compression == BI_BITFIELDS ? BI_BITFIELDS : BI_RGB;
    }
    l.maskBytes = l.compression == BI_BITFIELDS ? kMaskBytes : 0;
    l.tableEntries = l.bitCount <= 8 ? 1u << l.bitCount : 0;
    if (table == TableLength::AsGiven && !b.colourTable.empty() && b.colourTable.size() < l.tableEntries)
        l.tableEntries = static_cast<std::uint32_t>(b.colourTable.size());
    l.rowBytes = stride(static_cast<std::uint64_t>(std::max(b.width, 0)), l.bitCount);
    l.offBits = kFileHeaderSize + kInfoHeaderSize + l.maskBytes + 4ull * l.tableEntries;
    l.imageBytes = l.rowBytes * static_cast<std::uint64_t>(std::max(b.height, 0));
    return l;
}

// Rows per chunk: about a mebibyte, and at least one row.
constexpr std::uint64_t kChunkBytes = 1u << 20;

}  // namespace

unsigned fileBitCount(const Bitmap& bitmap)
{
    return fileLayout(bitmap).bitCount;
}

std::uint64_t bitmapFileSize(const Bitmap& bitmap, TableLength table)
{
    const auto l = fileLayout(bitmap, table);
    return l.offBits + l.imageBytes;
}

bool fitsBmpFile(const Bitmap& bitmap)
{
    return bitmapFileSize(bitmap) <= kMaxBmpBytes;
}


std::vector<std::uint8_t> bitmapFileHeader(const Bitmap& bitmap, TableLength table, RowOrder order)
{
    const auto l = fileLayout(bitmap, table);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(l.offBits), 0);
    // The reserved fields, the resolution and biClrImportant stay 0.
    BmpHeaders h;
    h.file.bfType = kBmpSignature;
    h.file.bfSize = static_cast<std::uint32_t>(l.offBits + l.imageBytes);
    h.file.bfOffBits = static_cast<std::uint32_t>(l.offBits);
    h.info.biSize = kInfoHeaderSize;
    h.info.biWidth = bitmap.width;
    h.info.biHeight = order == RowOrder::TopDown ? -bitmap.height : bitmap.height;  // negative: top row first
    h.info.biPlanes = 1;
    h.info.biBitCount = static_cast<std::uint16_t>(l.bitCount);
    h.info.biCompression = l.compression;
    h.info.biSizeImage = static_cast<std::uint32_t>(l.imageBytes);
    h.info.biClrUsed = l.tableEntries;
    h.info.masks = bitmap.masks;  // stored only with BI_BITFIELDS
    std::uint8_t* p = out.data() + storeHeaders(h, out.data());
    // A shorter table than the depth allows is filled up with black.
    for (std::uint32_t i = 0; i < l.tableEntries; ++i, p += 4) {
        const auto q = i < bitmap.colourTable.size() ? bitmap.colourTable[i] : RgbQuad{};
        p[0] = q.blue;
        p[1] = q.green;
        p[2] = q.red;
    }
    return out;
}

void setRunLengthFields(std::vector<std::uint8_t>& header, unsigned bitCount, std::uint32_t dataBytes)
{
    BmpHeaders h = readHeaders(header);
    h.file.bfSize = static_cast<std::uint32_t>(header.size() + dataBytes);
    h.info.biCompression = bitCount == 8 ? BI_RLE8 : BI_RLE4;
    h.info.biSizeImage = dataBytes;
    storeHeaders(h, header.data());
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
            copyMaskedWords<std::uint16_t>(out, row, usedBytes / 2, kColourBits555);
        else if (clear32)
            copyMaskedWords<std::uint32_t>(out, row, usedBytes / 4, kColourBits32);
        else
            std::memcpy(out, row, usedBytes);
        std::memset(out + usedBytes, 0, rowBytes - usedBytes);
        if (lastBits)
            out[usedBytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - lastBits));
    }
}

void forEachFileChunk(const Bitmap& bitmap, std::vector<std::uint8_t>& buffer,
                      const std::function<void(std::int32_t firstRow, std::int32_t count,
                                               std::span<const std::uint8_t> bytes)>& write)
{
    const auto rowBytes = static_cast<std::size_t>(fileLayout(bitmap).rowBytes);
    const auto rowsPerChunk = static_cast<std::int32_t>(
        std::clamp<std::uint64_t>(kChunkBytes / rowBytes, 1, static_cast<std::uint64_t>(std::max(bitmap.height, 1))));
    if (buffer.size() < rowBytes * static_cast<std::size_t>(rowsPerChunk))
        buffer.resize(rowBytes * static_cast<std::size_t>(rowsPerChunk));
    // File order is bottom row first: walk the picture upwards a chunk at a time.
    for (std::int32_t end = bitmap.height; end > 0;) {
        const auto count = std::min(rowsPerChunk, end);
        fileRows(bitmap, end - count, count, buffer.data());
        write(end - count, count, {buffer.data(), rowBytes * static_cast<std::size_t>(count)});
        end -= count;
    }
}

}  // namespace tessera
