// Reading Windows BMP files.
//
// The file, all numbers little-endian:
//
//   offset  size  BITMAPFILEHEADER
//        0     2  bfType       "BM"
//        2     4  bfSize       not used
//        6     4  bfReserved1/2 not used
//       10     4  bfOffBits    not used: the pixels follow the colour table directly
//
//   offset  size  BITMAPINFOHEADER (biSize 40; 108 and 124 extend it, masks at 54..65)
//       14     4  biSize
//       18     4  biWidth      signed
//       22     4  biHeight     signed; negative: rows stored top row first
//       26     2  biPlanes     must be 1
//       28     2  biBitCount
//       30     4  biCompression  BI_RGB, BI_RLE8, BI_RLE4 or BI_BITFIELDS
//       34     4  biSizeImage  bytes of pixel data; 0 means stride × |height|
//       38     8  biX/YPelsPerMeter  not used
//       46     4  biClrUsed    colour-table entries; 0 means 2, 16, 256 for 1, 4, 8 bits
//       50     4  biClrImportant  not used
//
//   BITMAPCOREHEADER (bcSize 12): bcWidth, bcHeight (both unsigned 16-bit, so always
//   bottom-up), bcPlanes, bcBitCount; its table entries are 3 bytes (B, G, R).
//
// After the header: three 32-bit masks (red, green, blue) when the header is exactly
// 40 bytes and the pixels are 16 or 32 bits in BI_BITFIELDS form; then the colour
// table of 4-byte entries B, G, R, 0; then the rows, each padded to 4 bytes (see
// stride()), bottom row first unless the height is negative. At 1 and 4 bits the
// leftmost pixel is in the high bits of a byte; 16-bit pixels are little-endian
// words, x1r5g5b5 without masks; 24-bit pixels are B, G, R; 32-bit pixels B, G, R, x.
//
// Run-length data (BI_RLE8, BI_RLE4) is a sequence of byte pairs (n, v):
//   n > 0      n pixels of index v (RLE4: the two nibbles of v alternate, high first)
//   0, 0       end of the row
//   0, 1       end of the picture
//   0, 2       a delta: the next two bytes move right and up
//   0, k >= 3  k literal indices follow (RLE4: k nibbles), padded to a 16-bit boundary
// The reader decodes it through the colour table into a device raster, since the
// indices alone say nothing once runs have been expanded into it.
#include "bitmap/bmp_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap/errors.h"
#include "bitmap/fresh_memory.h"

namespace tessera {
namespace {

constexpr std::uint64_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint64_t kMaskBytes = 12;
constexpr std::uint32_t kMaxTableEntries = 256;
// A BMP's sizes are 32-bit fields: a raster larger than this cannot exist in one.
constexpr std::uint64_t kMaxRasterBytes = 0xFFFFFFFFu;
// Scratch buffers larger than this are handed back rather than kept for the next read.
constexpr std::size_t kKeptScratchBytes = 64u << 20;

[[noreturn]] void failRead() { throw EReadError(std::string(messages::kStreamRead)); }
[[noreturn]] void failInvalid() { throw EInvalidGraphic(std::string(messages::kInvalidBitmap)); }
[[noreturn]] void failMemory() { throw EOutOfMemory(std::string(messages::kOutOfMemory)); }

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Everything the headers say about a file, validated: where its parts lie, how big
// the raster is and what it becomes.
struct Layout {
    bool empty = false;  // a 0-byte file
    bool core = false;
    std::int32_t width = 0;
    std::int32_t height = 0;  // |biHeight|
    bool topDown = false;
    unsigned bitCount = 0;
    std::uint32_t compression = BI_RGB;
    ColorMasks masks;
    std::uint64_t tableOffset = 0;
    std::uint32_t tableEntries = 0;
    unsigned entrySize = 4;
    std::uint64_t pixelOffset = 0;
    std::uint64_t pixelBytes = 0;  // what the file supplies of the pixel data
    bool runLength = false;
    unsigned rasterBitCount = 0;   // 32 for a run-length file's device raster
    std::size_t rowBytes = 0;
    std::size_t rasterBytes = 0;
    PixelFormat pixelFormat = PixelFormat::Device;
};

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

PixelFormat classify(const Layout& l)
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
        return l.masks.green == 0x07E0 ? PixelFormat::Bit16 : PixelFormat::Custom;
    case 24: return PixelFormat::Bit24;
    default: return l.compression == BI_RGB ? PixelFormat::Bit32 : PixelFormat::Custom;
    }
}

// Validates the headers in the order the file is read, so that the first rule a file
// breaks names its failure. `prefix` holds at least min(fileSize, kProbeBytes) bytes.
Layout parseLayout(std::span<const std::uint8_t> prefix, std::uint64_t fileSize)
{
    Layout l;
    if (fileSize == 0) {
        l.empty = true;
        return l;
    }
    if (prefix.size() < std::min<std::uint64_t>(fileSize, kProbeBytes))
        throw std::logic_error("parseLayout: prefix too short");
    const std::uint8_t* p = prefix.data();

    if (fileSize < kFileHeaderSize)
        failRead();
    if (le16(p) != 0x4D42)
        failInvalid();

    if (fileSize < kFileHeaderSize + 4)
        failRead();
    const std::uint32_t headerSize = le32(p + 14);
    std::uint32_t clrUsed = 0;
    std::uint32_t sizeImage = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned planes = 0;
    if (headerSize == kCoreHeaderSize) {
        if (fileSize < kFileHeaderSize + kCoreHeaderSize)
            failRead();
        l.core = true;
        width = le16(p + 18);
        height = le16(p + 20);
        planes = le16(p + 22);
        l.bitCount = le16(p + 24);
        l.entrySize = 3;
    } else {
        // Fewer than 40 bytes cannot hold the fields read below.
        if (headerSize < kInfoHeaderSize)
            failInvalid();
        if (fileSize < kFileHeaderSize + headerSize)
            failRead();
        width = static_cast<std::int32_t>(le32(p + 18));
        height = static_cast<std::int32_t>(le32(p + 22));
        planes = le16(p + 26);
        l.bitCount = le16(p + 28);
        l.compression = le32(p + 30);
        sizeImage = le32(p + 34);
        clrUsed = le32(p + 46);
        // Larger headers carry the masks in their bytes 40 to 51.
        if (headerSize >= kInfoHeaderSize + kMaskBytes)
            l.masks = {le32(p + 54), le32(p + 58), le32(p + 62)};
    }
    if (planes != 1)
        failInvalid();

    std::uint64_t at = kFileHeaderSize + headerSize;
    if (headerSize == kInfoHeaderSize && (l.bitCount == 16 || l.bitCount == 32) && l.compression == BI_BITFIELDS) {
        if (fileSize < at + kMaskBytes)
            failRead();
        l.masks = {le32(p + 54), le32(p + 58), le32(p + 62)};
        at += kMaskBytes;
    }
    if (l.compression != BI_BITFIELDS)
        l.masks = {};

    l.tableEntries = clrUsed;
    if (clrUsed == 0)
        l.tableEntries = l.bitCount == 1 ? 2 : l.bitCount == 4 ? 16 : l.bitCount == 8 ? 256 : 0;
    if (l.tableEntries > kMaxTableEntries)
        failInvalid();
    l.tableOffset = at;
    at += std::uint64_t{l.tableEntries} * l.entrySize;
    if (fileSize < at)
        failRead();
    l.pixelOffset = at;

    // Whether a raster can be made of this header at all.
    if (width <= 0 || height == 0 || !definedCombination(l.compression, l.bitCount, height < 0))
        failInvalid();
    l.topDown = height < 0;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    l.runLength = l.compression == BI_RLE8 || l.compression == BI_RLE4;
    l.rasterBitCount = l.runLength ? 32 : l.bitCount;
    // The device raster of run-length files is the larger one, so this bounds the
    // file's own raster too. Checked by division: the product may not fit 64 bits.
    const std::uint64_t rowBytes = stride(static_cast<std::uint64_t>(width), l.rasterBitCount);
    if (rowBytes > kMaxRasterBytes / rows)
        failInvalid();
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

// Run-length decoding into a bottom-up raster of 32-bit B, G, R, 0 pixels. Runs past
// the row end are cut off there, deltas may leave the picture, and data may stop
// anywhere: nothing is read or written outside the two buffers.
class RunLengthDecoder {
public:
    RunLengthDecoder(const Layout& l, const std::array<std::uint32_t, 256>& colours, std::uint8_t* raster)
        : width_(static_cast<std::uint32_t>(l.width)), height_(static_cast<std::uint32_t>(l.height)),
          rowBytes_(l.rowBytes), colours_(colours), raster_(raster)
    {
    }

    void decode(std::span<const std::uint8_t> data, bool fourBit)
    {
        std::size_t i = 0;
        while (i + 1 < data.size() && y_ < height_) {
            const std::uint8_t count = data[i];
            const std::uint8_t value = data[i + 1];
            i += 2;
            if (count > 0) {
                for (unsigned k = 0; k < count; ++k)
                    put(fourBit ? (k % 2 ? value & 15 : value >> 4) : value);
                continue;
            }
            if (value == 0) {  // end of row
                x_ = 0;
                ++y_;
            } else if (value == 1) {  // end of picture
                return;
            } else if (value == 2) {  // delta
                if (i + 1 >= data.size())
                    return;
                x_ += data[i];
                y_ += data[i + 1];
                i += 2;
            } else {  // literal run, padded to a whole 16-bit word
                const std::size_t bytes = fourBit ? (value + 1u) / 2 : value;
                const std::size_t available = std::min(bytes, data.size() - i);
                for (unsigned k = 0; k < value && (fourBit ? k / 2 : k) < available; ++k) {
                    const std::uint8_t b = data[i + (fourBit ? k / 2 : k)];
                    put(fourBit ? (k % 2 ? b & 15 : b >> 4) : b);
                }
                i += bytes + (bytes & 1);
            }
        }
    }

private:
    void put(unsigned index)
    {
        if (x_ < width_ && y_ < height_) {
            const std::uint32_t c = colours_[index];
            std::uint8_t* px = raster_ + y_ * rowBytes_ + std::size_t{x_} * 4;
            px[0] = static_cast<std::uint8_t>(c);
            px[1] = static_cast<std::uint8_t>(c >> 8);
            px[2] = static_cast<std::uint8_t>(c >> 16);
            px[3] = 0;
        }
        ++x_;
    }

    std::uint32_t width_;
    std::uint32_t height_;
    std::size_t rowBytes_;
    const std::array<std::uint32_t, 256>& colours_;
    std::uint8_t* raster_;
    // x keeps counting past the row end (clipped in put); 64-bit so deltas and long
    // runs cannot wrap it back into the picture.
    std::uint64_t x_ = 0;
    std::uint64_t y_ = 0;
};

// The buffers a read fills before it takes the place of the target's, kept for the
// next read: a join reads thousands of files of one size, and after the first two
// reads the target's old raster and this one simply trade places.
struct Scratch {
    Raster raster;
    std::vector<std::uint8_t> runLength;
};

Scratch& scratch()
{
    thread_local Scratch s;
    return s;
}

template <class Buffer>
void resizeBuffer(Buffer& buffer, std::size_t size)
{
    try {
        resizeFresh(buffer, size);
    } catch (const std::bad_alloc&) {
        buffer = {};
        failMemory();
    } catch (const std::length_error&) {
        buffer = {};
        failMemory();
    }
}

template <class Buffer>
void trim(Buffer& buffer)
{
    if (buffer.capacity() > kKeptScratchBytes)
        buffer = {};
}

// A file or a memory block, read at given offsets.
class MemorySource {
public:
    explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint64_t size() const { return data_.size(); }
    // Copies up to `count` bytes from `offset`; returns how many there were.
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const
    {
        if (offset >= data_.size())
            return 0;
        const auto n = std::min<std::uint64_t>(count, data_.size() - offset);
        std::memcpy(out, data_.data() + offset, n);
        return static_cast<std::size_t>(n);
    }

private:
    std::span<const std::uint8_t> data_;
};

class FileSource {
public:
    explicit FileSource(const std::string& path)
    {
        // Non-blocking, so that a FIFO or device cannot stall the open; only
        // regular files are taken.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0)
            throwFileCannotOpen(path);
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            throwFileCannotOpen(path);
        }
        size_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~FileSource() { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const { return size_; }

    // Reads up to `count` bytes at `offset`; fewer only where the file ends (it may
    // have shrunk since it was opened). An I/O error is a read failure.
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const
    {
        std::size_t done = 0;
        while (done < count) {
            const auto n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failRead();
            }
            if (n == 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

template <typename Source>
Layout readLayout(const Source& source)
{
    std::array<std::uint8_t, kProbeBytes> prefix{};
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), kProbeBytes));
    const auto got = source.readAt(0, prefix.data(), wanted);
    // A file that shrank under us is judged by what is left of it.
    return parseLayout(std::span(prefix).first(got), got < wanted ? got : source.size());
}

template <typename Source>
void readInto(const Source& source, Bitmap& target)
{
    const Layout l = readLayout(source);
    if (l.empty) {
        target = Bitmap{};
        return;
    }

    std::array<RgbQuad, kMaxTableEntries> table{};
    if (l.tableEntries) {
        std::array<std::uint8_t, kMaxTableEntries * 4> bytes{};
        const std::size_t tableBytes = std::size_t{l.tableEntries} * l.entrySize;
        if (source.readAt(l.tableOffset, bytes.data(), tableBytes) != tableBytes)
            failRead();
        for (std::uint32_t e = 0; e < l.tableEntries; ++e) {
            const std::uint8_t* q = bytes.data() + std::size_t{e} * l.entrySize;
            table[e] = {q[0], q[1], q[2], l.entrySize == 4 ? q[3] : std::uint8_t{0}};
        }
    }
    // Growing the table's capacity changes nothing the target shows, and leaves no
    // allocation to fail once the target has taken the new raster.
    try {
        target.colorTable.reserve(kMaxTableEntries);
    } catch (const std::bad_alloc&) {
        failMemory();
    }

    auto& raster = scratch().raster;
    resizeBuffer(raster, l.rasterBytes);
    if (l.runLength) {
        std::array<std::uint32_t, 256> colours{};  // indices outside the table: black
        for (std::size_t e = 0; e < l.tableEntries; ++e)
            colours[e] = table[e].blue | table[e].green << 8 | static_cast<std::uint32_t>(table[e].red) << 16;
        auto& data = scratch().runLength;
        resizeBuffer(data, static_cast<std::size_t>(l.pixelBytes));
        const auto got = source.readAt(l.pixelOffset, data.data(), data.size());
        std::fill(raster.begin(), raster.end(), std::uint8_t{0});
        RunLengthDecoder(l, colours, raster.data())
            .decode(std::span(data).first(got), l.compression == BI_RLE4);
        trim(data);
    } else {
        const auto got = source.readAt(l.pixelOffset, raster.data(), static_cast<std::size_t>(l.pixelBytes));
        // Where the file has no bytes the raster is zero.
        std::fill(raster.begin() + static_cast<std::ptrdiff_t>(got), raster.end(), std::uint8_t{0});
    }

    // Nothing can fail from here on.
    std::swap(target.raster, raster);
    trim(raster);
    target.width = l.width;
    target.height = l.height;
    target.topDown = l.topDown;
    target.bitCount = l.rasterBitCount;
    target.compression = l.runLength ? BI_RGB : l.compression;
    target.kind = l.runLength ? RasterKind::Device : RasterKind::Independent;
    target.pixelFormat = l.pixelFormat;
    target.colorTable.assign(table.begin(), table.begin() + l.tableEntries);
    target.masks = l.masks;
    target.rowBytes = l.rowBytes;
}

BitmapHeader headerOf(const Layout& l)
{
    return {l.width, l.height, l.pixelFormat};
}

}  // namespace

void readBitmap(std::span<const std::uint8_t> data, Bitmap& target)
{
    readInto(MemorySource(data), target);
}

void LoadBitmapFile(const std::string& path, Bitmap& target)
{
    const FileSource file(path);
    readInto(file, target);
}

BitmapHeader probeBitmap(std::span<const std::uint8_t> prefix, std::uint64_t fileSize)
{
    return headerOf(parseLayout(prefix, fileSize));
}

BitmapHeader probeBitmapFile(const std::string& path)
{
    const FileSource file(path);
    return headerOf(readLayout(file));
}

}  // namespace tessera
