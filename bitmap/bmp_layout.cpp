#include "bitmap/bmp_layout.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "bitmap/bmp_format.h"
#include "bitmap/bmp_reader.h"
#include "bitmap/errors.h"

namespace tessera {
namespace {

bool definedCombination(std::uint32_t compression, unsigned bitCount, bool topDown)
{
    switch (compression) {
    case BI_RGB:
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 ||
               bitCount == 32;
    case BI_RLE8: return bitCount == 8 && !topDown;
    case BI_RLE4: return bitCount == 4 && !topDown;
    case BI_BITFIELDS: return bitCount == 16 || bitCount == 32;
    default: return false;
    }
}

PixelFormat classify(const BmpLayout& l)
{
    if (l.runLength)
        return PixelFormat::Device;
    switch (l.bitCount) {
    case 1: return PixelFormat::Bit1;
    case 4: return PixelFormat::Bit4;
    case 8: return PixelFormat::Bit8;
    case 16:
        if (l.compression == BI_RGB)
            return PixelFormat::Bit15;
        // Only the green mask tells 5-6-5 apart; red and blue are not looked at.
        return l.masks.green == kMasks565.green ? PixelFormat::Bit16 : PixelFormat::Custom;
    case 24: return PixelFormat::Bit24;
    default: return l.compression == BI_RGB ? PixelFormat::Bit32 : PixelFormat::Custom;
    }
}

}  // namespace

BmpLayout parseLayout(std::span<const std::uint8_t> prefix, std::uint64_t fileSize)
{
    BmpLayout l;
    if (fileSize == 0) {
        l.empty = true;
        return l;
    }
    if (prefix.size() < std::min<std::uint64_t>(fileSize, kProbeBytes))
        throw std::logic_error("parseLayout: prefix too short");
    const std::uint8_t* p = prefix.data();

    if (fileSize < kFileHeaderSize)
        fail(Reason::HeaderCutShort);
    if (load16(p) != 0x4D42)
        fail(Reason::BadSignature);

    if (fileSize < kFileHeaderSize + 4)
        fail(Reason::HeaderCutShort);
    const std::uint32_t headerSize = load32(p + 14);
    std::uint32_t clrUsed = 0;
    std::uint32_t sizeImage = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned planes = 0;
    if (headerSize == kCoreHeaderSize) {
        if (fileSize < kFileHeaderSize + kCoreHeaderSize)
            fail(Reason::HeaderCutShort);
        width = load16(p + 18);
        height = load16(p + 20);
        planes = load16(p + 22);
        l.bitCount = load16(p + 24);
        l.entrySize = 3;
    } else {
        // Fewer than 40 bytes cannot hold the fields read below.
        if (headerSize < kInfoHeaderSize)
            fail(Reason::HeaderTooSmall);
        if (fileSize < kFileHeaderSize + headerSize)
            fail(Reason::HeaderCutShort);
        width = static_cast<std::int32_t>(load32(p + 18));
        height = static_cast<std::int32_t>(load32(p + 22));
        planes = load16(p + 26);
        l.bitCount = load16(p + 28);
        l.compression = load32(p + 30);
        sizeImage = load32(p + 34);
        clrUsed = load32(p + 46);
        // Larger headers carry the masks in their bytes 40 to 51.
        if (headerSize >= kInfoHeaderSize + kMaskBytes)
            l.masks = {load32(p + 54), load32(p + 58), load32(p + 62)};
    }
    if (planes != 1)
        fail(Reason::PlanesNotOne);

    std::uint64_t at = kFileHeaderSize + headerSize;
    if (headerSize == kInfoHeaderSize && (l.bitCount == 16 || l.bitCount == 32) && l.compression == BI_BITFIELDS) {
        if (fileSize < at + kMaskBytes)
            fail(Reason::MasksCutShort);
        l.masks = {load32(p + 54), load32(p + 58), load32(p + 62)};
        at += kMaskBytes;
    }
    if (l.compression != BI_BITFIELDS)
        l.masks = {};

    l.tableEntries = clrUsed;
    if (clrUsed == 0)
        l.tableEntries = l.bitCount == 1 ? 2 : l.bitCount == 4 ? 16 : l.bitCount == 8 ? 256 : 0;
    if (l.tableEntries > kMaxTableEntries)
        fail(Reason::TooManyTableEntries);
    l.tableOffset = at;
    at += std::uint64_t{l.tableEntries} * l.entrySize;
    if (fileSize < at)
        fail(Reason::TableCutShort);
    // Some writers leave a gap between the table and the pixels, and say so in
    // bfOffBits: the pixels start there when it lies past the table and inside the
    // file. Any other bfOffBits (0, into the headers or table, past the end) comes
    // from a writer that did not fill it in, and the pixels follow the table.
    const std::uint32_t offBits = load32(p + 10);
    l.pixelOffset = offBits > at && offBits < fileSize ? offBits : at;

    // Whether a raster can be made of this header at all.
    if (width <= 0 || height == 0)
        fail(Reason::BadSize);
    if (!definedCombination(l.compression, l.bitCount, height < 0))
        fail(Reason::BadDepthCompression);
    l.topDown = height < 0;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    l.runLength = l.compression == BI_RLE8 || l.compression == BI_RLE4;
    l.rasterBitCount = l.runLength ? 32 : l.bitCount;
    // The device raster of run-length files is the larger one, so this bounds the
    // file's own raster too. Checked by division: the product may not fit 64 bits.
    const std::uint64_t rowBytes = stride(static_cast<std::uint64_t>(width), l.rasterBitCount);
    if (rowBytes > kMaxBmpBytes / rows)
        fail(Reason::RasterTooLarge);
    l.width = static_cast<std::int32_t>(width);
    l.height = static_cast<std::int32_t>(rows);
    l.rowBytes = static_cast<std::size_t>(rowBytes);
    l.rasterBytes = static_cast<std::size_t>(rowBytes * rows);

    const std::uint64_t announced =
        sizeImage ? sizeImage : stride(static_cast<std::uint64_t>(width), l.bitCount) * rows;
    l.pixelBytes = std::min(fileSize - l.pixelOffset, announced);
    if (!l.runLength)
        l.pixelBytes = std::min<std::uint64_t>(l.pixelBytes, l.rasterBytes);  // surplus ignored
    l.pixelFormat = classify(l);
    return l;
}

BmpLayout readLayout(const ByteSource& source)
{
    std::array<std::uint8_t, kProbeBytes> prefix{};
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), kProbeBytes));
    const auto got = source.readAt(0, prefix.data(), wanted);
    // A file that shrank under us is judged by what is left of it.
    return parseLayout(std::span(prefix).first(got), got < wanted ? got : source.size());
}

std::vector<RgbQuad> readColourTable(const ByteSource& source, const BmpLayout& l)
{
    std::array<std::uint8_t, kMaxTableEntries * 4> bytes{};
    const std::size_t tableBytes = std::size_t{l.tableEntries} * l.entrySize;
    if (source.readAt(l.tableOffset, bytes.data(), tableBytes) != tableBytes)
        fail(Reason::TableCutShort);
    std::vector<RgbQuad> table(l.tableEntries);
    for (std::uint32_t e = 0; e < l.tableEntries; ++e) {
        const std::uint8_t* q = bytes.data() + std::size_t{e} * l.entrySize;
        table[e] = {q[0], q[1], q[2], l.entrySize == 4 ? q[3] : std::uint8_t{0}};
    }
    return table;
}

}  // namespace tessera
