// The join, streamed: the output is made one row of tiles (a band) at a time and
// each band is written straight to its place in a temporary file, which replaces
// the target only when everything succeeded. Memory stays near one band plus two
// inputs whatever the output's size, and what the user sees is what composing the
// whole output in memory and then saving it would show: the same bytes, the same
// inputs read in the same order, the same failure first.
#include "core/join.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <utility>

#include "bitmap/atomic_file.h"
#include "bitmap/bmp_reader.h"
#include "bitmap/bmp_writer.h"
#include "bitmap/errors.h"
#include "bitmap/fresh_memory.h"
#include "bitmap/output_path.h"
#include "bitmap/pixel_copy.h"
#include "core/output_band.h"
#include "core/worker_thread.h"

namespace tessera {

PixelFormat outputFormatForChoice(int depthChoice)
{
    switch (depthChoice) {
    case 0: return PixelFormat::Bit32;
    case 1: return PixelFormat::Bit24;
    case 2: return PixelFormat::Bit16;
    case 3: return PixelFormat::Bit15;
    case 4: return PixelFormat::Bit8;
    case 5: return PixelFormat::Bit4;
    case 6: return PixelFormat::Bit1;
    default: return PixelFormat::Device;
    }
}

namespace {

// The whole output's shape without its raster: what the file header describes.
// An output whose file would not fit the 32-bit size fields of a BMP cannot be
// made; it is refused before any input is read or any file touched, as the
// output bitmap refuses such a raster.
Bitmap outputShape(const Bitmap& formatted, std::int64_t width, std::int64_t height)
{
    constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
    Bitmap shape = formatted;
    if (width <= kMaxSide && height <= kMaxSide) {
        shape.width = static_cast<std::int32_t>(width);
        shape.height = static_cast<std::int32_t>(height);
        if (bitmapFileSize(shape) <= std::numeric_limits<std::uint32_t>::max())
            return shape;
    }
    throw EOutOfResources(std::string(messages::kOutOfResources));
}

// The temporary output file. A failure to create or write it is held back until
// every input has been read, because a join that composes in memory reads all its
// inputs before it creates the file: an unreadable input must be the failure shown.
class PendingOutput {
public:
    template <typename Step>
    void attempt(Step&& step)
    {
        if (failure_)
            return;
        try {
            step();
        } catch (const Exception&) {
            failure_ = std::current_exception();
            file_.reset();
        }
    }

    void open(const std::string& path, AtomicFile::Replace replace)
    {
        attempt([&] { file_.emplace(path, replace); });
    }
    AtomicFile* file() { return file_ ? &*file_ : nullptr; }
    bool failed() const { return failure_ != nullptr; }

    void commit()
    {
        if (failure_)
            std::rethrow_exception(failure_);
        file_->commit();
    }

private:
    std::optional<AtomicFile> file_;
    std::exception_ptr failure_;
};

struct Layout {
    std::int64_t tileWidth, tileHeight, width, height;
};

void readEveryInput(const JoinRequest& request, JoinHost& host, Bitmap& input)
{
    const std::size_t count = request.list.count();
    for (std::size_t i = 0; i < count; ++i) {
        LoadBitmapFile(request.list.entry(i).path, input);
        host.progress(i + 1, count);
    }
}

// An output without a raster (a tile or a side of 0): every input is still read,
// then the writer leaves a file of 0 bytes.
void joinWithoutRaster(const JoinRequest& request, JoinHost& host, const Bitmap& formatted,
                       AtomicFile::Replace replace)
{
    Bitmap input;
    readEveryInput(request, host, input);
    SaveBitmapFile(request.outputPath, formatted, replace);
}

void joinInBands(const JoinRequest& request, JoinHost& host, const Bitmap& formatted, const Layout& layout,
                 AtomicFile::Replace replace)
{
    const Bitmap shape = outputShape(formatted, layout.width, layout.height);
    const auto bandHeight = static_cast<std::int32_t>(std::min(layout.tileHeight, layout.height));
    const std::size_t count = request.list.count();

    // The second thread makes the band and the buffer for the file's bytes while this
    // one reads the first input: all of it is fresh memory, which costs more to touch
    // for the first time than to fill. Later that thread reads ahead and shares
    // conversions (below).
    Bitmap input, ahead;
    std::optional<OutputBand> made;
    std::vector<std::uint8_t> chunk;
    std::int32_t chunkRows = 0;
    std::exception_ptr aheadFailure;
    bool haveAhead = true;
    WorkerThread worker;  // last, so that it has finished before the rest goes
    worker.start([&] {
        made.emplace(formatted, shape.width, bandHeight);
        // The file's bytes are made from the band a chunk of rows at a time (the writer
        // decides what the file holds in row ends and unused bits).
        const std::uint64_t rowBytes = made->bitmap().rowBytes;
        chunkRows = static_cast<std::int32_t>(std::clamp<std::uint64_t>((1u << 18) / rowBytes, 1, bandHeight));
        resizeFresh(chunk, static_cast<std::size_t>(chunkRows * rowBytes));
    });
    try {
        LoadBitmapFile(request.list.entry(0).path, ahead);
    } catch (...) {
        aheadFailure = std::current_exception();
    }
    // Meanwhile, when the inputs will be converted and so read ahead, the buffer that
    // reading ahead first trades for its own is made ready here: one less to meet fresh
    // later. Only a preparation.
    try {
        Bitmap pixel = formatted;
        pixel.setWidth(1);
        pixel.setHeight(1);
        if (!aheadFailure && count > 1 && copyConverts(pixel, ahead))
            resizeFresh(input.raster, ahead.raster.size());
    } catch (const std::bad_alloc&) {
        input.raster = {};
    }
    worker.wait();  // the band's failure first, as it was met before any input was read
    OutputBand& band = *made;

    const std::vector<std::uint8_t> header = bitmapFileHeader(shape);
    const std::uint64_t rowBytes = band.bitmap().rowBytes;

    PendingOutput output;
    output.open(request.outputPath, replace);
    output.attempt([&] {
        output.file()->reserve(bitmapFileSize(shape));
        output.file()->writeAt(0, header);
    });

    // Band b holds picture rows [b * bandHeight, …). The file stores rows bottom-up,
    // so every band is one contiguous range of the file, the first band at its end.
    std::int64_t bandTop = 0;
    std::int64_t coveredTo = 0;  // columns of the current band that hold an image
    const auto flush = [&] {
        band.whiten(coveredTo, shape.width);
        const auto rows = static_cast<std::int32_t>(std::min<std::int64_t>(bandHeight, layout.height - bandTop));
        if (band.holdsFileBytes()) {
            // The band's last `rows` rows in memory are the picture's rows bottom-up,
            // as the file stores them: one write, no copy.
            const std::uint64_t lowestRow = static_cast<std::uint64_t>(layout.height - bandTop - rows);
            const std::uint8_t* first = band.bitmap().raster.data() + (bandHeight - rows) * rowBytes;
            output.attempt([&] {
                output.file()->writeAt(header.size() + lowestRow * rowBytes,
                                       {first, static_cast<std::size_t>(rows * rowBytes)});
            });
            bandTop += bandHeight;
            coveredTo = 0;
            return;
        }
        for (std::int32_t end = rows; end > 0;) {
            const auto n = std::min(chunkRows, end);
            const std::uint64_t lowestRow = static_cast<std::uint64_t>(layout.height - bandTop - end);
            output.attempt([&] {
                fileRows(band.bitmap(), end - n, n, chunk.data());
                output.file()->writeAt(header.size() + lowestRow * rowBytes,
                                       {chunk.data(), static_cast<std::size_t>(n * rowBytes)});
            });
            end -= n;
        }
        bandTop += bandHeight;
        coveredTo = 0;
    };

    // A tile that is converted pixel by pixel costs more than reading the next input:
    // the second thread reads that input meanwhile, then takes its share of the rows.
    // What it read, or the failure it met, is taken up where the next read would be.
    const auto copySharingRows = [&](std::int64_t x, const std::string nextPath) {
        const std::int64_t rows = input.height;
        const std::int64_t share = std::max<std::int64_t>(1, (1 << 14) / std::max(input.width, 1));
        std::atomic<std::int64_t> nextRow{0};
        const auto convert = [&] {
            for (std::int64_t r; (r = nextRow.fetch_add(share)) < rows;)
                copyPictureRows(band.bitmap(), x, 0, input, r, std::min(r + share, rows));
        };
        worker.start([&] {
            try {
                LoadBitmapFile(nextPath, ahead);
            } catch (...) {
                aheadFailure = std::current_exception();
            }
            convert();
        });
        std::exception_ptr failure;
        try {
            convert();
        } catch (...) {
            failure = std::current_exception();
        }
        worker.wait();
        if (failure)
            std::rethrow_exception(failure);
        haveAhead = true;
    };

    for (std::size_t i = 0; i < count; ++i) {
        if (haveAhead) {
            haveAhead = false;
            if (aheadFailure)
                std::rethrow_exception(std::exchange(aheadFailure, nullptr));
            std::swap(input, ahead);
        } else {
            LoadBitmapFile(request.list.entry(i).path, input);
        }
        host.progress(i + 1, count);
        const CellOrigin cell = cellOrigin(i, request.wrap, request.fields);
        while (bandTop < layout.height && cell.y >= bandTop + bandHeight)
            flush();
        // Once the output has failed, the inputs are only read, for their failures.
        if (output.failed() || bandTop >= layout.height || cell.y != bandTop)
            continue;
        // The cell takes the tile's rectangle from the input's top-left corner: an
        // input smaller than that (replaced since it was listed) leaves white behind.
        if (input.width < layout.tileWidth || input.height < layout.tileHeight)
            band.whiten(cell.x, cell.x + layout.tileWidth);
        if (i + 1 < count && copyConverts(band.bitmap(), input))
            copySharingRows(cell.x, request.list.entry(i + 1).path);
        else
            copyPicture(band.bitmap(), cell.x, 0, input);
        coveredTo = cell.x + layout.tileWidth;
    }
    while (bandTop < layout.height)
        flush();
    output.commit();
}

}  // namespace

void JoinImages(const JoinRequest& request, JoinHost& host)
{
    const PixelFormat format = outputFormatForChoice(request.depthChoice);
    Bitmap formatted;
    // No choice leaves the format unset: the output becomes a device raster.
    if (format != PixelFormat::Device)
        formatted.setPixelFormat(format);

    if (request.list.count() == 0) {
        host.messageBox(std::string(joinText::kNoInput), std::string(joinText::kError), mb::OK | mb::ICONWARNING);
        return;
    }
    // Only a file the user agreed to replace is replaced: one that appears at the
    // output path while the join runs is left alone, and the join fails.
    auto replace = AtomicFile::Replace::Never;
    if (outputExists(request.outputPath)) {
        if (host.messageBox(std::string(joinText::kOverwrite), std::string(joinText::kConfirm),
                            mb::YESNO | mb::ICONQUESTION) != IDYES)
            return;
        replace = AtomicFile::Replace::Allowed;
    }

    const Layout layout{request.fields.tileWidth, request.fields.tileHeight, request.fields.outputWidth,
                        request.fields.outputHeight};
    if (layout.width <= 0 || layout.height <= 0 || layout.tileWidth <= 0 || layout.tileHeight <= 0) {
        joinWithoutRaster(request, host, formatted, replace);
    } else {
        joinInBands(request, host, formatted, layout, replace);
    }

    host.showPreview(request.outputPath);
    host.messageBox(std::string(joinText::kDone), std::string(joinText::kConfirm), mb::OK);
}

}  // namespace tessera
