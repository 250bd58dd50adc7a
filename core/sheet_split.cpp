#include "core/sheet_split.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "bitmap/bitmap_row_reader.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "core/band_writers.h"
#include "files/abandoned_temporaries.h"
#include "files/file_source.h"
#include "files/open_file_budget.h"
#include "files/pending_files.h"
#include "files/processors.h"

namespace tessera {

namespace {

// How many cells of `cell` pixels with `gap` between them and `margin` around them
// make `extent` exactly; 0 when none.
std::int64_t cellsAlong(std::int64_t extent, std::int64_t cell, std::int64_t gap, std::int64_t margin)
{
    const __int128 room = static_cast<__int128>(extent) - 2 * static_cast<__int128>(margin) + gap;
    const __int128 pitch = static_cast<__int128>(cell) + gap;
    if (cell < 1 || room <= 0 || room % pitch != 0)
        return 0;
    return static_cast<std::int64_t>(room / pitch);
}

// Pixels [bitOffset / bits, + count) of a packed row, as the first pixels of `out`
// (a whole row of `outBytes`, zero past the pixels). `in` holds `inBytes`.
void copyBits(const std::uint8_t* in, std::size_t inBytes, std::uint64_t bitOffset, std::uint64_t bitCount,
              std::uint8_t* out, std::size_t outBytes)
{
    const auto first = static_cast<std::size_t>(bitOffset / 8);
    const auto shift = static_cast<unsigned>(bitOffset % 8);
    const auto used = static_cast<std::size_t>((bitCount + 7) / 8);
    if (shift == 0) {
        std::memcpy(out, in + first, used);
    } else {
        for (std::size_t i = 0; i < used; ++i) {
            const unsigned high = in[first + i];
            const unsigned low = first + i + 1 < inBytes ? in[first + i + 1] : 0;
            out[i] = static_cast<std::uint8_t>(high << shift | low >> (8 - shift));
        }
    }
    std::memset(out + used, 0, outBytes - used);
    if (bitCount % 8)
        out[used - 1] &= static_cast<std::uint8_t>(0xFF << (8 - bitCount % 8));
}

// Whether every pixel of the rows seen so far shows one colour: indices by their
// table's colour, other pixels by their bytes.
class SingleColour {
public:
    SingleColour(const Bitmap& shape) : bits_(shape.bitCount)
    {
        if (bits_ <= 8)
            for (const auto& q : shape.colourTable)
                table_.push_back(rgbOf(q));
    }

    void see(const std::uint8_t* row, std::int64_t width)
    {
        for (std::int64_t x = 0; x < width && single_; ++x)
            take(pixel(row, x));
    }
    bool single() const { return single_; }

private:
    std::uint64_t pixel(const std::uint8_t* row, std::int64_t x) const
    {
        if (bits_ < 8) {
            const auto bit = static_cast<std::uint64_t>(x) * bits_;
            const unsigned index = row[bit / 8] >> (8 - bits_ - bit % 8) & ((1u << bits_) - 1);
            return index < table_.size() ? table_[index] : 0;
        }
        if (bits_ == 8)
            return row[x] < table_.size() ? table_[row[x]] : 0;
        std::uint64_t value = 0;
        std::memcpy(&value, row + static_cast<std::size_t>(x) * (bits_ / 8), bits_ / 8);
        return value;
    }
    void take(std::uint64_t value)
    {
        if (!seen_) {
            first_ = value;
            seen_ = true;
        } else if (value != first_) {
            single_ = false;
        }
    }

    unsigned bits_;
    std::vector<std::uint64_t> table_;
    std::uint64_t first_ = 0;
    bool seen_ = false;
    bool single_ = true;
};

// Tiles smaller than this are written in one go or two, and gain nothing from a
// reservation but its call.
constexpr std::uint64_t kReservedFrom = std::uint64_t{1} << 20;

struct OpenTile {
    std::unique_ptr<AtomicFile> file;
    std::optional<SingleColour> colours;
};

}  // namespace

std::size_t tileWritersHere()
{
    const std::size_t processors = processorsToRunOn();
    return processors < 3 ? 1 : std::min(kTileWriters, processors);
}

std::optional<SplitGrid> gridOf(std::int64_t width, std::int64_t height, std::int64_t tileWidth,
                                std::int64_t tileHeight, const SheetSpacing& spacing)
{
    const SplitGrid grid{cellsAlong(width, tileWidth, spacing.spacing, spacing.margin),
                         cellsAlong(height, tileHeight, spacing.spacing, spacing.margin)};
    if (grid.columns == 0 || grid.rows == 0)
        return std::nullopt;
    return grid;
}

std::size_t SplitSheet(const SplitRequest& request)
{
    const std::string& path = request.sheetPath;
    BitmapRowReader reader = forInput(path, [&] { return BitmapRowReader(openFileSource(path), path); });
    const Bitmap& sheet = reader.shape();
    const auto grid = gridOf(sheet.width, sheet.height, request.tileWidth, request.tileHeight, request.spacing);
    if (!grid)
        forInput(path, [] { fail(Reason::BadSize); });

    // Every tile has the sheet's format, table and masks, and the writer's own layout.
    Bitmap tile;
    tile.takeShapeOf(sheet);
    tile.width = static_cast<std::int32_t>(request.tileWidth);
    tile.height = static_cast<std::int32_t>(request.tileHeight);
    tile.topDown = false;
    const unsigned bits = fileBitCount(tile);
    const auto tileRowBytes = static_cast<std::size_t>(stride(static_cast<std::uint64_t>(tile.width), bits));
    const std::vector<std::uint8_t> header = bitmapFileHeader(tile, TableLength::AsGiven);
    const std::uint64_t fileSize = bitmapFileSize(tile, TableLength::AsGiven);

    const std::int64_t pitchX = request.tileWidth + request.spacing.spacing;
    const std::int64_t pitchY = request.tileHeight + request.spacing.spacing;
    const auto cellX = [&](std::int64_t column) { return request.spacing.margin + column * pitchX; };
    const auto number = [&](std::int64_t row, std::int64_t column) {
        return static_cast<std::size_t>(request.spacing.order == FillOrder::Columns ? column * grid->rows + row
                                                                                    : row * grid->columns + column);
    };
    // A tile file being written holds two descriptors: its own and, where the tiles'
    // folders differ, its folder's. No more are open than a signal can find to remove
    // (those with temporary names). A group's row, as read, stays within the budget
    // where a cell's row does; a cell whose row alone passes it is read a row at a
    // time, in segments.
    const std::size_t openTiles = std::min(request.openTiles, PendingFile::kMostTiles);
    const std::uint64_t cellRowBytes = stride(static_cast<std::uint64_t>(tile.width), std::max(bits, 8u));
    const auto perGroup = static_cast<std::int64_t>(std::clamp<std::uint64_t>(
        std::min<std::uint64_t>(inputsThatMayStayOpen(2 * openTiles) / 2, request.stripBytes / cellRowBytes),
        1, static_cast<std::uint64_t>(grid->columns)));
    constexpr std::int64_t kAlignment = BitmapRowReader::kColumnAlignment;
    const std::int64_t segment =
        std::max<std::int64_t>(kAlignment, static_cast<std::int64_t>(request.stripBytes / 4) / kAlignment * kAlignment);
    const bool segmented = cellRowBytes > request.stripBytes && segment < request.tileWidth;

    // What splits killed outright left in the tiles' folder goes before this one adds its own.
    removeAbandonedTemporaries(request.tileName(0));

    std::size_t written = 0;
    Bitmap strip;
    std::vector<std::uint8_t> stretch;
    std::vector<OpenTile> open;
    // The tiles' folder is opened and looked at once for all of them.
    AtomicFile::Folders folders;
    // Rows in the sheet's own order (bottom-up files from the bottom), which the reader
    // serves without going back; each row lands at its place in the tile files.
    const bool fromTop = sheet.topDown;
    // The first `count` rows of cell `c` in `read`, a strip read from column `x0`, as
    // the tile's file stores them (the bottom one first), from `to` on.
    const auto compose = [&](const Bitmap& read, std::int64_t c, std::int64_t x0, std::int64_t count,
                             std::uint8_t* to, std::optional<SingleColour>& colours) {
        const auto bitOffset = static_cast<std::uint64_t>(cellX(c) - x0) * bits;
        for (std::int64_t j = 0; j < count; ++j) {
            std::uint8_t* row = to + static_cast<std::size_t>(count - 1 - j) * tileRowBytes;
            copyBits(read.row(static_cast<std::int32_t>(j)), read.rowBytes, bitOffset,
                     static_cast<std::uint64_t>(tile.width) * bits, row, tileRowBytes);
            if (colours)
                colours->see(row, tile.width);
        }
    };

    // Where the file system makes files faster from several threads, writers share the
    // cells, each made, written and named by one, while this thread reads the bands,
    // each whole at once (a few at a time, within the budget of one): the split's
    // speed there is that of making files. Elsewhere, or where one read cannot hold a
    // band of two cells, the files of a band are made by this thread alone.
    const auto slotBytes = request.stripBytes / BandWork::kSlots;
    const std::int64_t alignedPitch = pitchX + kAlignment;  // a cell's share of a read, at most
    const std::uint64_t cellReadBytes = stride(static_cast<std::uint64_t>(alignedPitch), std::max(bits, 8u)) *
                                        static_cast<std::uint64_t>(request.tileHeight);
    const std::uint64_t cellsInOneRead = slotBytes / std::max<std::uint64_t>(cellReadBytes, 1);
    if (request.writers > 1 && !segmented && cellsInOneRead >= 2 && folders.gainFromThreads(request.tileName(0))) {
        const auto perBand = std::min<std::int64_t>(perGroup, static_cast<std::int64_t>(cellsInOneRead));
        const std::int64_t bandsPerRow = (grid->columns + perBand - 1) / perBand;
        std::array<Bitmap, BandWork::kSlots> strips;
        std::array<std::int64_t, BandWork::kSlots> stripX0{};
        std::atomic<std::size_t> named{0};
        BandWork work;
        work.writers = request.writers;
        work.bands = static_cast<std::size_t>(grid->rows * bandsPerRow);
        // Band b: row of cells b / bandsPerRow in the sheet's order, its cells from
        // column (b % bandsPerRow) * perBand; cell i, the same in the order it is met.
        work.firstCell = [&](std::size_t b) {
            const auto k = static_cast<std::int64_t>(b) / bandsPerRow, g = static_cast<std::int64_t>(b) % bandsPerRow;
            return static_cast<std::size_t>(k * grid->columns + g * perBand);
        };
        work.bandOf = [&](std::size_t i) {
            const auto k = static_cast<std::int64_t>(i) / grid->columns, c = static_cast<std::int64_t>(i) % grid->columns;
            return static_cast<std::size_t>(k * bandsPerRow + c / perBand);
        };
        const auto rowOf = [&](std::int64_t k) { return fromTop ? k : grid->rows - 1 - k; };
        work.read = [&](std::size_t b, std::size_t slot) {
            const std::int64_t k = static_cast<std::int64_t>(b) / bandsPerRow;
            const std::int64_t c0 = static_cast<std::int64_t>(b) % bandsPerRow * perBand;
            const std::int64_t c1 = std::min(grid->columns, c0 + perBand);
            stripX0[slot] = cellX(c0) / kAlignment * kAlignment;
            reader.readRows(static_cast<std::int32_t>(request.spacing.margin + rowOf(k) * pitchY),
                            static_cast<std::int32_t>(request.tileHeight), stripX0[slot],
                            cellX(c1 - 1) + request.tileWidth, strips[slot]);
        };
        work.write = [&](std::size_t i, std::size_t slot, CellTurn& turn) {
            const std::int64_t row = rowOf(static_cast<std::int64_t>(i) / grid->columns);
            const std::int64_t c = static_cast<std::int64_t>(i) % grid->columns;
            stopForSignalThatWaited();
            AtomicFile file(request.tileName(number(row, c)), request.replace, folders);
            if (fileSize >= kReservedFrom)
                file.reserve(fileSize);
            std::optional<SingleColour> colours;
            if (request.skipEmpty)
                colours.emplace(sheet);
            std::vector<std::uint8_t> bytes(header.size() + static_cast<std::size_t>(request.tileHeight) * tileRowBytes);
            std::copy(header.begin(), header.end(), bytes.begin());
            compose(strips[slot], c, stripX0[slot], request.tileHeight, bytes.data() + header.size(), colours);
            turn.slotDone();
            file.writeAt(0, bytes);
            // A cell of one colour goes with its file, and so does one after a cell
            // that failed, which one writer alone would not have reached.
            if ((colours && colours->single()) || turn.earlierFailed())
                return;
            file.commit();
            named.fetch_add(1);
        };
        writeBands(work);
        return named.load();
    }

    for (std::int64_t k = 0; k < grid->rows; ++k) {
        const std::int64_t row = fromTop ? k : grid->rows - 1 - k;
        const std::int64_t top = request.spacing.margin + row * pitchY;
        for (std::int64_t c0 = 0; c0 < grid->columns; c0 += perGroup) {
            const std::int64_t c1 = std::min(grid->columns, c0 + perGroup);
            open.clear();
            for (std::int64_t c = c0; c < c1; ++c) {
                // A signal that waited for the last tile's name stops the split here.
                stopForSignalThatWaited();
                OpenTile& t = open.emplace_back();
                t.file = std::make_unique<AtomicFile>(request.tileName(number(row, c)), request.replace, folders);
                // Room is asked for up front where a full disk could show only late.
                if (fileSize >= kReservedFrom)
                    t.file->reserve(fileSize);
                if (request.skipEmpty)
                    t.colours.emplace(sheet);
            }
            if (segmented) {
                // One cell: each row in segments of whole bytes of the tile's row, each
                // written at its place.
                OpenTile& t = open.front();
                t.file->writeAt(0, header);
                for (std::int64_t done = 0; done < request.tileHeight; ++done) {
                    const std::int64_t y = fromTop ? done : request.tileHeight - 1 - done;
                    const std::uint64_t rowAt = header.size() + static_cast<std::uint64_t>(request.tileHeight - 1 - y) * tileRowBytes;
                    for (std::int64_t from = 0; from < request.tileWidth; from += segment) {
                        const std::int64_t to = std::min(request.tileWidth, from + segment);
                        const std::int64_t start = cellX(c0) + from;
                        const std::int64_t x0 = start / kAlignment * kAlignment;
                        reader.readRows(static_cast<std::int32_t>(top + y), 1, x0, cellX(c0) + to, strip);
                        const auto offset = static_cast<std::uint64_t>(from) * bits / 8;
                        const std::size_t bytes = to == request.tileWidth ? static_cast<std::size_t>(tileRowBytes - offset)
                                                                          : static_cast<std::size_t>(to - from) * bits / 8;
                        stretch.resize(bytes);
                        copyBits(strip.row(0), strip.rowBytes, static_cast<std::uint64_t>(start - x0) * bits,
                                 static_cast<std::uint64_t>(to - from) * bits, stretch.data(), bytes);
                        if (t.colours)
                            t.colours->see(stretch.data(), to - from);
                        t.file->writeAt(rowAt + offset, stretch);
                    }
                }
            }
            const std::int64_t x0 = cellX(c0) / kAlignment * kAlignment;
            const std::int64_t x1 = cellX(c1 - 1) + request.tileWidth;
            const std::uint64_t readRowBytes = stride(static_cast<std::uint64_t>(x1 - x0), std::max(bits, 8u));
            const auto rowsAtOnce = static_cast<std::int64_t>(
                std::clamp<std::uint64_t>(request.stripBytes / readRowBytes, 1,
                                          static_cast<std::uint64_t>(request.tileHeight)));
            for (std::int64_t done = segmented ? request.tileHeight : 0; done < request.tileHeight;) {
                const std::int64_t count = std::min(rowsAtOnce, request.tileHeight - done);
                const std::int64_t first = fromTop ? done : request.tileHeight - done - count;
                reader.readRows(static_cast<std::int32_t>(top + first), static_cast<std::int32_t>(count), x0, x1,
                                strip);
                // The chunk's rows are one stretch of each tile's file, the bottom one
                // first; the stretch that starts right after the header takes it along.
                const auto lastFileRow = static_cast<std::uint64_t>(request.tileHeight - 1 - first);
                const auto stretchStart = header.size() + (lastFileRow + 1 - static_cast<std::uint64_t>(count)) * tileRowBytes;
                const bool withHeader = stretchStart == header.size();
                const std::size_t lead = withHeader ? header.size() : 0;
                stretch.resize(lead + static_cast<std::size_t>(count) * tileRowBytes);
                if (withHeader)
                    std::copy(header.begin(), header.end(), stretch.begin());
                for (std::int64_t c = c0; c < c1; ++c) {
                    OpenTile& t = open[static_cast<std::size_t>(c - c0)];
                    compose(strip, c, x0, count, stretch.data() + lead, t.colours);
                    t.file->writeAt(withHeader ? 0 : stretchStart, stretch);
                }
                done += count;
            }
            for (OpenTile& t : open) {
                if (t.colours && t.colours->single())
                    continue;  // given up with its file
                t.file->commit();
                ++written;
            }
        }
    }
    return written;
}

}  // namespace tessera
