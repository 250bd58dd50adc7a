#include "bitmap/bmp_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "bitmap/bmp_format.h"
#include "bitmap/errors.h"

namespace tessera {
namespace {

// Little-endian fields one after another, in file order.
class FieldCursor {
public:
    explicit FieldCursor(const std::uint8_t* at) : at_(at) {}
    std::uint16_t u16() { return advance(load16(at_), 2); }
    std::uint32_t u32() { return advance(load32(at_), 4); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

private:
    template <typename Word>
    Word advance(Word value, std::size_t size)
    {
        at_ += size;
        return value;
    }
    const std::uint8_t* at_;
};

// The same for storing them.
class FieldWriter {
public:
    explicit FieldWriter(std::uint8_t* at) : at_(at) {}
    void u16(std::uint16_t v) { store16(advance(2), v); }
    void u32(std::uint32_t v) { store32(advance(4), v); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    std::uint8_t* at() const { return at_; }

private:
    std::uint8_t* advance(std::size_t size)
    {
        std::uint8_t* here = at_;
        at_ += size;
        return here;
    }
    std::uint8_t* at_;
};

// The masks are part of the file when they follow a 40-byte header of 16 or 32 bits in
// BI_BITFIELDS form, or lie in a larger header.
bool masksFollowHeader(const BmpInfoHeader& h)
{
    return h.biSize == kInfoHeaderSize && (h.biBitCount == 16 || h.biBitCount == 32) &&
           h.biCompression == BI_BITFIELDS;
}

// The colour table's entries: as many as biClrUsed says, or the depth's full table.
std::uint32_t tableEntriesOf(const BmpInfoHeader& h)
{
    if (h.biClrUsed != 0)
        return h.biClrUsed;
    return h.biBitCount == 1 ? 2 : h.biBitCount == 4 ? 16 : h.biBitCount == 8 ? 256 : 0;
}

// Where the parts after the headers begin.
struct PartOffsets {
    std::uint64_t masks = 0;
    std::uint64_t table = 0;
    std::uint64_t tableEnd = 0;
};

PartOffsets partOffsetsOf(const BmpInfoHeader& h)
{
    PartOffsets at;
    at.masks = kFileHeaderSize + h.biSize;
    at.table = at.masks + (masksFollowHeader(h) ? kMaskBytes : 0);
    at.tableEnd = at.table + std::uint64_t{tableEntriesOf(h)} * (h.biSize == kCoreHeaderSize ? 3 : 4);
    return at;
}

// The height's rows, whatever the row order.
std::uint64_t rowsOf(const BmpInfoHeader& h)
{
    return static_cast<std::uint64_t>(h.biHeight < 0 ? -std::int64_t{h.biHeight} : h.biHeight);
}

bool runLength(const BmpInfoHeader& h)
{
    return h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
}

// Bytes per row of the raster made of the file: a run-length file's is a device
// raster of 32 bits, the larger one, so it bounds the file's own rows too.
std::uint64_t rasterStrideOf(const BmpInfoHeader& h)
{
    return stride(static_cast<std::uint64_t>(h.biWidth), runLength(h) ? 32 : h.biBitCount);
}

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

// Every rule a file's headers must keep, in the order the file is read: the first
// one broken names the failure.
void checkHeaders(const BmpHeaders& h, std::uint64_t fileSize)
{
    const BmpInfoHeader& info = h.info;
    if (fileSize < kFileHeaderSize)
        fail(Reason::HeaderCutShort);
    if (h.file.bfType != kBmpSignature)
        fail(Reason::BadSignature);
    if (fileSize < kFileHeaderSize + 4)  // biSize
        fail(Reason::HeaderCutShort);
    // Fewer than 40 bytes, other than a core header's 12, cannot hold the fields read.
    if (info.biSize != kCoreHeaderSize && info.biSize < kInfoHeaderSize)
        fail(Reason::HeaderTooSmall);
    if (fileSize < kFileHeaderSize + info.biSize)
        fail(Reason::HeaderCutShort);
    if (info.biPlanes != 1)
        fail(Reason::PlanesNotOne);
    const PartOffsets at = partOffsetsOf(info);
    if (masksFollowHeader(info) && fileSize < at.masks + kMaskBytes)
        fail(Reason::MasksCutShort);
    if (tableEntriesOf(info) > kMaxTableEntries)
        fail(Reason::TooManyTableEntries);
    if (fileSize < at.tableEnd)
        fail(Reason::TableCutShort);
    // Whether a raster can be made of these headers at all.
    if (info.biWidth <= 0 || info.biHeight == 0)
        fail(Reason::BadSize);
    if (!definedCombination(info.biCompression, info.biBitCount, info.biHeight < 0))
        fail(Reason::BadDepthCompression);
    // Checked by division: the product may not fit 64 bits.
    if (rasterStrideOf(info) > kMaxBmpBytes / rowsOf(info))
        fail(Reason::RasterTooLarge);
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

// A core header has no biClrUsed: its table is the depth's full one, unless the
// writer kept only the entries it used and says where the pixels start, inside the
// full table. The table then ends there.
bool coreTableCutByOffBits(const BmpHeaders& h)
{
    const PartOffsets at = partOffsetsOf(h.info);
    return h.info.biSize == kCoreHeaderSize && h.file.bfOffBits > at.table && h.file.bfOffBits < at.tableEnd;
}

// Where the pixels start. Some writers leave a gap between the table and the pixels,
// and say so in bfOffBits: the pixels start there when it lies past the table and
// inside the file. Any other bfOffBits (0, into the headers or table, past the end)
// comes from a writer that did not fill it in, and the pixels follow the table.
std::uint64_t pixelOffsetOf(const BmpHeaders& h, std::uint64_t fileSize)
{
    if (coreTableCutByOffBits(h))
        return h.file.bfOffBits;
    const std::uint64_t tableEnd = partOffsetsOf(h.info).tableEnd;
    return h.file.bfOffBits > tableEnd && h.file.bfOffBits < fileSize ? h.file.bfOffBits : tableEnd;
}

// The layout of headers that keep every rule.
BmpLayout deriveLayout(const BmpHeaders& headers, std::uint64_t fileSize)
{
    const BmpInfoHeader& info = headers.info;
    BmpLayout l;
    const PartOffsets at = partOffsetsOf(info);
    const std::uint64_t rows = rowsOf(info);
    l.width = info.biWidth;
    l.height = static_cast<std::int32_t>(rows);
    l.topDown = info.biHeight < 0;
    l.bitCount = info.biBitCount;
    l.compression = info.biCompression;
    // Masks count only where the file has them and the pixels use them.
    const bool hasMasks = masksFollowHeader(info) || info.biSize >= kInfoHeaderSize + kMaskBytes;
    if (hasMasks && l.compression == BI_BITFIELDS)
        l.masks = info.masks;
    l.tableOffset = at.table;
    l.entrySize = info.biSize == kCoreHeaderSize ? 3 : 4;
    // The headers were judged by the full table, so a short one changes no verdict.
    l.tableEntries = coreTableCutByOffBits(headers)
                         ? static_cast<std::uint32_t>((headers.file.bfOffBits - at.table) / l.entrySize)
                         : tableEntriesOf(info);
    l.pixelOffset = pixelOffsetOf(headers, fileSize);
    l.runLength = runLength(info);
    l.rasterBitCount = l.runLength ? 32 : l.bitCount;
    const std::uint64_t rowBytes = rasterStrideOf(info);
    l.rowBytes = static_cast<std::size_t>(rowBytes);
    l.rasterBytes = static_cast<std::size_t>(rowBytes * rows);
    const std::uint64_t announced =
        info.biSizeImage ? info.biSizeImage : stride(static_cast<std::uint64_t>(info.biWidth), l.bitCount) * rows;
    l.pixelBytes = std::min(fileSize - l.pixelOffset, announced);
    if (!l.runLength)
        l.pixelBytes = std::min<std::uint64_t>(l.pixelBytes, l.rasterBytes);  // surplus ignored
    l.pixelFormat = classify(l);
    return l;
}

}  // namespace

BmpHeaders readHeaders(std::span<const std::uint8_t> prefix)
{
    std::array<std::uint8_t, kProbeBytes> bytes{};
    std::copy_n(prefix.begin(), std::min(prefix.size(), bytes.size()), bytes.begin());
    FieldCursor field(bytes.data());
    BmpHeaders h;
    h.file.bfType = field.u16();
    h.file.bfSize = field.u32();
    h.file.bfReserved1 = field.u16();
    h.file.bfReserved2 = field.u16();
    h.file.bfOffBits = field.u32();
    BmpInfoHeader& info = h.info;
    info.biSize = field.u32();
    if (info.biSize == kCoreHeaderSize) {
        // BITMAPCOREHEADER: unsigned 16-bit sides, so always bottom-up; no compression.
        info.biWidth = field.u16();
        info.biHeight = field.u16();
        info.biPlanes = field.u16();
        info.biBitCount = field.u16();
        return h;
    }
    info.biWidth = field.i32();
    info.biHeight = field.i32();
    info.biPlanes = field.u16();
    info.biBitCount = field.u16();
    info.biCompression = field.u32();
    info.biSizeImage = field.u32();
    info.biXPelsPerMeter = field.i32();
    info.biYPelsPerMeter = field.i32();
    info.biClrUsed = field.u32();
    info.biClrImportant = field.u32();
    info.masks.red = field.u32();
    info.masks.green = field.u32();
    info.masks.blue = field.u32();
    return h;
}

std::size_t storeHeaders(const BmpHeaders& h, std::uint8_t* out)
{
    if (h.info.biSize != kInfoHeaderSize)
        throw std::logic_error("storeHeaders: only 40-byte info headers are written");
    FieldWriter field(out);
    field.u16(h.file.bfType);
    field.u32(h.file.bfSize);
    field.u16(h.file.bfReserved1);
    field.u16(h.file.bfReserved2);
    field.u32(h.file.bfOffBits);
    const BmpInfoHeader& info = h.info;
    field.u32(info.biSize);
    field.i32(info.biWidth);
    field.i32(info.biHeight);
    field.u16(info.biPlanes);
    field.u16(info.biBitCount);
    field.u32(info.biCompression);
    field.u32(info.biSizeImage);
    field.i32(info.biXPelsPerMeter);
    field.i32(info.biYPelsPerMeter);
    field.u32(info.biClrUsed);
    field.u32(info.biClrImportant);
    if (masksFollowHeader(info)) {
        field.u32(info.masks.red);
        field.u32(info.masks.green);
        field.u32(info.masks.blue);
    }
    return static_cast<std::size_t>(field.at() - out);
}

BmpLayout parseLayout(std::span<const std::uint8_t> prefix, std::uint64_t fileSize)
{
    if (fileSize == 0) {
        BmpLayout empty;
        empty.empty = true;
        return empty;
    }
    if (prefix.size() < std::min<std::uint64_t>(fileSize, kProbeBytes))
        throw std::logic_error("parseLayout: prefix too short");
    const BmpHeaders headers = readHeaders(prefix);
    checkHeaders(headers, fileSize);
    return deriveLayout(headers, fileSize);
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
    std::array<std::uint8_t, kMaxTableEntries * 4> bytes;
    const std::size_t tableBytes = std::size_t{l.tableEntries} * l.entrySize;
    if (source.readAt(l.tableOffset, bytes.data(), tableBytes) != tableBytes)
        fail(Reason::TableCutShort);
    std::vector<RgbQuad> table(l.tableEntries);
    if (l.entrySize == sizeof(RgbQuad) && tableBytes != 0) {
        // Four-byte entries are already the entries' own bytes, in their order.
        std::memcpy(table.data(), bytes.data(), tableBytes);
        return table;
    }
    for (std::uint32_t e = 0; e < l.tableEntries; ++e) {
        const std::uint8_t* q = bytes.data() + std::size_t{e} * l.entrySize;
        table[e] = {q[0], q[1], q[2], l.entrySize == 4 ? q[3] : std::uint8_t{0}};
    }
    return table;
}

}  // namespace tessera
