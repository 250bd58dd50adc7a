#include "bitmap/stored_row_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace tessera {
namespace {

// Reverses the order of `count` rows of `rowBytes` bytes in place.
void reverseRows(std::uint8_t* rows, std::int32_t count, std::size_t rowBytes)
{
    for (std::int32_t a = 0, b = count - 1; a < b; ++a, --b)
        std::swap_ranges(rows + a * rowBytes, rows + (a + 1) * rowBytes, rows + b * rowBytes);
}

// The start of a file, read once: the headers and the colour table lie there, and a
// join opens thousands of small files, where each read is a call into the system.
class HeadOfFile final : public ByteSource {
public:
    // A V5 header (or a 40-byte one and its masks) and 256 entries, and no more: every
    // byte read here is copied by the system, and the pixels have a read of their own.
    static constexpr std::size_t kBytes = 14 + 124 + 12 + 256 * 4;

    explicit HeadOfFile(const ByteSource& file)
        : file_(file),
          wanted_(static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), kBytes))),
          got_(file.readAt(0, bytes_.data(), wanted_))
    {
    }

    std::uint64_t size() const override { return file_.size(); }

    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const override
    {
        if (offset + count <= got_ || got_ < wanted_) {
            // Within the head, or the file ended inside it when it was read.
            const std::size_t n = offset < got_ ? std::min<std::size_t>(count, got_ - offset) : 0;
            std::memcpy(out, bytes_.data() + offset, n);
            return n;
        }
        return file_.readAt(offset, out, count);
    }

private:
    const ByteSource& file_;
    std::array<std::uint8_t, kBytes> bytes_;
    std::size_t wanted_;
    std::size_t got_;
};

}  // namespace

StoredRowReader::StoredRowReader(std::unique_ptr<ByteSource> source) : source_(std::move(source))
{
    const HeadOfFile head(*source_);
    layout_ = readLayout(head);
    const BmpLayout& l = layout_;
    if (l.empty)
        return;
    shape_.colourTable = readColourTable(head, l);
    shape_.width = l.width;
    shape_.height = l.height;
    shape_.topDown = l.topDown;
    shape_.bitCount = l.rasterBitCount;
    shape_.compression = l.runLength ? BI_RGB : l.compression;
    shape_.kind = l.runLength ? RasterKind::Device : RasterKind::Independent;
    shape_.pixelFormat = l.pixelFormat;
    shape_.masks = l.masks;
    shape_.rowBytes = l.rowBytes;
    if (l.runLength) {
        // The indices alone say nothing once runs are expanded: they are decoded through
        // the table, and indices past its end are black.
        std::array<std::uint32_t, 256> colours{};
        std::transform(shape_.colourTable.begin(), shape_.colourTable.end(), colours.begin(),
                       [](const RgbQuad& q) { return rgbOf(q); });
        decoder_ = std::make_unique<RunLengthDecoder>(l.pixelOffset, l.pixelBytes, l.compression == BI_RLE4,
                                                      static_cast<std::uint32_t>(l.height), colours);
    }
}

bool StoredRowReader::decodeRunLengthToIndices()
{
    if (!decoder_ || indices_)
        return indices_;
    // Indices past the table are black, as in the colours.
    std::array<std::uint32_t, 256> colours{};
    std::transform(shape_.colourTable.begin(), shape_.colourTable.end(), colours.begin(),
                   [](const RgbQuad& q) { return rgbOf(q); });
    const auto entries = static_cast<std::ptrdiff_t>(shape_.colourTable.size());
    const auto black = std::find(colours.begin(), colours.begin() + entries, 0u);
    if (black == colours.begin() + entries)
        return false;
    // The first entry of each colour: a copy keeps an index whose entry is the target's
    // own, and the first of two equal entries is the one the nearest-entry search finds.
    const auto blackIndex = static_cast<std::uint8_t>(black - colours.begin());
    std::array<std::uint8_t, 256> first{};
    first.fill(blackIndex);
    for (std::ptrdiff_t i = 0; i < entries; ++i)
        first[i] = static_cast<std::uint8_t>(std::find(colours.begin(), colours.begin() + i, colours[i]) - colours.begin());
    decoder_->decodeToIndices(first, blackIndex);
    indices_ = true;
    return true;
}

std::size_t StoredRowReader::stripRowBytes(std::int64_t x0, std::int64_t x1) const
{
    return static_cast<std::size_t>(stride(static_cast<std::uint64_t>(x1 - x0), rowBitCount()));
}

void StoredRowReader::read(std::int64_t first, std::int32_t count, std::int64_t x0, std::int64_t x1,
                           std::uint8_t* out, std::ptrdiff_t outStride)
{
    if (!decoder_)
        return readUncompressed(first, count, x0, x1, out, outStride);
    for (std::int32_t k = 0; k < count; ++k)
        decoder_->decodeRow(*source_, static_cast<std::uint32_t>(first + k), static_cast<std::uint32_t>(x0),
                            static_cast<std::uint32_t>(x1), out + k * outStride);
}

void StoredRowReader::readUncompressed(std::int64_t first, std::int32_t count, std::int64_t x0, std::int64_t x1,
                                       std::uint8_t* out, std::ptrdiff_t outStride)
{
    const std::uint64_t fileRow = layout_.rowBytes;
    const std::uint64_t skip = static_cast<std::uint64_t>(x0) * shape_.bitCount / 8;
    const std::size_t rowBytes = stripRowBytes(x0, x1);
    // Reads `bytes` bytes of the data from `at`, zero where the data ends.
    auto readData = [&](std::uint64_t at, std::uint8_t* to, std::size_t bytes) {
        std::size_t got = 0;
        if (at < layout_.pixelBytes) {
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, layout_.pixelBytes - at));
            got = source_->readAt(layout_.pixelOffset + at, to, wanted);
        }
        std::memset(to + got, 0, bytes - got);
    };
    const auto firstAt = static_cast<std::uint64_t>(first) * fileRow;
    const auto wholeRow = static_cast<std::ptrdiff_t>(fileRow);
    if (skip == 0 && rowBytes == fileRow && (outStride == wholeRow || outStride == -wholeRow)) {
        // Whole rows: one read, turned over when they are wanted in the other order.
        const bool reversed = outStride < 0;
        std::uint8_t* block = reversed ? out + (count - 1) * outStride : out;
        readData(firstAt, block, static_cast<std::size_t>(fileRow) * static_cast<std::size_t>(count));
        if (reversed)
            reverseRows(block, count, rowBytes);
        return;
    }
    // Part of each row: x0 starts a 32-bit word, so the row's bytes from x0 on are
    // stride(width - x0) and hold all stride(x1 - x0) bytes wanted.
    for (std::int32_t k = 0; k < count; ++k)
        readData(firstAt + k * fileRow + skip, out + k * outStride, rowBytes);
}

}  // namespace tessera
