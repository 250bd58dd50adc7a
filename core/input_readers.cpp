/*
 * Opens the inputs of a join, keeps part of their readers in open_, one slot per input, and hands
 * them out by index. openEvery walks the list in batches, on threads where that pays and in a
 * plain loop otherwise; both ways keep the same readers. Later, reader() opens again what was not
 * kept or has changed, and close() empties the slots of a finished band.
 */
#include "core/input_readers.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "bitmap/errors.h"
#include "files/file_source.h"

namespace tessera {

BitmapRowReader openInputReader(const std::string& path)
{
    return forInput(path, [&] {
        BitmapRowReader reader(openFileSource(path), path);
        reader.readRunLengthAsIndices();
        return reader;
    });
}

void InputReaders::openEvery(std::size_t keepFirst, std::size_t keepEnd, std::size_t keepMore, const ShapeSeen& seen)
{
    // Cleared before resizing: resize alone would leave an earlier call's readers in their slots.
    open_.clear();
    open_.resize(list_.count());
    const Keeping keeping{keepFirst, keepEnd, keepMore};
    std::size_t keptMore = 0;
    // The comparison keeps an empty or reversed range from wrapping the unsigned subtraction.
    const std::size_t mayStayOpen = (keepEnd > keepFirst ? keepEnd - keepFirst : 0) + keepMore;
    OpeningThreads threads(mayStayOpen,
                           spareFiles_ ? *spareFiles_
                                       : OpeningThreads::spareBeside(std::min(mayStayOpen, list_.count())));
    for (std::size_t first = 0; first < list_.count(); first += OpeningThreads::kBatch) {
        const std::size_t end = std::min(list_.count(), first + OpeningThreads::kBatch);
        if (threads.worthThreads(end - first)) {
            openBatch(first, end, keeping, keptMore, seen, threads);
            continue;
        }
        for (std::size_t i = first; i < end; ++i) {
            std::optional<BitmapRowReader> carried = carried_ ? carried_(i) : std::nullopt;
            const bool wasOpen = carried.has_value();
            BitmapRowReader opened = wasOpen ? std::move(*carried) : openInputReader(list_.entry(i).path);
            if (seen)
                seen(i, opened.shape());
            const bool firstBand = keeping.firstBand(i);
            // A reader already open costs no further descriptor: it is kept whatever the count.
            if (!firstBand && !wasOpen && keptMore >= keepMore)
                continue;
            // Carried readers count too, so keptMore can pass keepMore; the test above therefore
            // uses >=.
            if (!firstBand)
                ++keptMore;
            open_[i] = {std::move(opened), firstBand};
        }
    }
}

void InputReaders::openBatch(std::size_t first, std::size_t end, const Keeping& keeping, std::size_t& keptMore,
                             const ShapeSeen& seen, OpeningThreads& threads)
{
    struct Opened {
        std::optional<BitmapRowReader> reader;  // where it is kept
        std::optional<Bitmap> shape;            // of one not kept, for `seen`
    };
    std::vector<Opened> opened(end - first);
    // The threads only read keptMore, and each fills just its own slot; the loop below does the
    // counting once they are done.
    const auto failures = threads.openEach(end - first, [&](std::size_t k) {
        const std::size_t i = first + k;
        std::optional<BitmapRowReader> carried = carried_ ? carried_(i) : std::nullopt;
        const bool wasOpen = carried.has_value();
        BitmapRowReader reader = wasOpen ? std::move(*carried) : openInputReader(list_.entry(i).path);
        // In order, every input before this one outside the first band was kept while
        // the count allowed, so the count here is known without them: those before it in
        // the batch were all kept if that leaves room, and the count was reached if not.
        const std::size_t othersBefore = k - keeping.firstBandIn(first, i);
        // With more = 10, keptMore = 8 and no first-band inputs, k = 0 and 1 give 8 and 9 and are
        // kept; k = 2 gives 10 and is kept only if carried.
        if (keeping.firstBand(i) || wasOpen || keptMore + othersBefore < keeping.more) {
            opened[k].reader = std::move(reader);
        } else if (seen) {
            opened[k].shape = reader.shape();
        }
    });
    for (std::size_t k = 0; k < opened.size(); ++k) {
        // Raised only at its turn, so `seen` has already been told of the inputs before it.
        if (failures[k])
            std::rethrow_exception(failures[k]);
        const std::size_t i = first + k;
        auto& reader = opened[k].reader;
        if (seen)
            seen(i, reader ? reader->shape() : *opened[k].shape);
        if (!reader)
            continue;
        const bool firstBand = keeping.firstBand(i);
        if (!firstBand)
            ++keptMore;
        open_[i] = {std::move(*reader), firstBand};
    }
}

BitmapRowReader& InputReaders::reader(std::size_t input)
{
    // Needed when openEvery has not run; after it the slots already exist, and references handed
    // out are not moved by a resize.
    if (input >= open_.size())
        open_.resize(list_.count());
    Open& open = open_.at(input);
    if (open.reader && !open.checked && !open.reader->sourceUnchanged())
        open.reader.reset();
    if (!open.reader)
        open.reader.emplace(openInputReader(list_.entry(input).path));
    // Later calls skip the look at the file. close() leaves this set, as the next reader is opened
    // afresh above.
    open.checked = true;
    return *open.reader;
}

void InputReaders::close(std::size_t first, std::size_t end)
{
    for (std::size_t i = first; i < end && i < open_.size(); ++i)
        open_[i].reader.reset();
}

}  // namespace tessera
