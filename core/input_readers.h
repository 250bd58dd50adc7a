// The inputs' readers for one join. Every input is opened in display order before a
// pixel is read, so that the first input that cannot be read is the failure shown,
// as when each input was read whole in turn. The strips then read the inputs of one
// band at a time and keep them open through its strips. The readers of the first
// band, and as many more as the open-file budget leaves, stay open from that first
// look to their reads, so that most inputs are opened once in a join; those opened
// again are opened at most twice, whatever the shape of the layout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bitmap/bitmap_row_reader.h"
#include "core/image_list.h"
#include "core/opening_threads.h"

namespace tessera {

// The reader of the input file at `path` as the join reads it; whatever fails in it,
// from opening on, names that input. Its pieces only go to copies, so run-length rows
// come as indices: the copy then maps them through a table of 256 rather than
// converting every pixel's colour.
BitmapRowReader openInputReader(const std::string& path);

class InputReaders {
public:
    // What a caller learns of each input as it is opened: its index and its shape
    // (BitmapRowReader::shape()).
    using ShapeSeen = std::function<void(std::size_t input, const Bitmap& shape)>;
    // The reader of `input` opened before the join (OpenedInputs) where one is kept and
    // its file is unchanged since; none otherwise, and the input is opened here. Called
    // by several threads at once, each time for a different input.
    using Carried = std::function<std::optional<BitmapRowReader>(std::size_t input)>;

    explicit InputReaders(const ImageList& list, Carried carried = {}) : list_(list), carried_(std::move(carried)) {}

    // Opens every input and raises the first failure in display order: a few threads
    // open batches of them, and what `seen` is told and what is raised follow the
    // order alone. Those of [keepFirst, keepEnd), the first band the strips read, stay
    // open, and up to `keepMore` others besides; the file of such another one is looked
    // at again when it is read, and opened again if it has changed since. `seen`, if
    // any, is told of each input in order; what it raises ends the opening.
    void openEvery(std::size_t keepFirst = 0, std::size_t keepEnd = 0, std::size_t keepMore = 0,
                   const ShapeSeen& seen = {});

    // The files the open-file budget leaves beside the readers openEvery keeps, for the
    // threads that open the inputs; where it is not told, openEvery counts them.
    void setSpareFiles(std::size_t files) { spareFiles_ = files; }

    // The reader of `input`, opened again if it was closed or its file has changed.
    BitmapRowReader& reader(std::size_t input);
    // Closes the readers of inputs [first, end).
    void close(std::size_t first, std::size_t end);

private:
    // Which readers openEvery keeps: those of the first band, [first, end), and `more`
    // others.
    struct Keeping {
        std::size_t first;
        std::size_t end;
        std::size_t more;
        bool firstBand(std::size_t input) const { return input >= first && input < end; }
        // How many of the inputs [from, to) lie in the first band.
        std::size_t firstBandIn(std::size_t from, std::size_t to) const
        {
            const std::size_t a = std::max(from, first);
            const std::size_t b = std::min(to, end);
            return b > a ? b - a : 0;
        }
    };
    // Opens inputs [first, end) on the threads, then takes them in order as openEvery
    // does one at a time; `keptMore` counts the others kept so far.
    void openBatch(std::size_t first, std::size_t end, const Keeping& keeping, std::size_t& keptMore,
                   const ShapeSeen& seen, OpeningThreads& threads);

    struct Open {
        std::optional<BitmapRowReader> reader;
        bool checked = false;  // used as it is: opened for its band, or found unchanged
    };

    const ImageList& list_;
    Carried carried_;
    std::vector<Open> open_;  // by input
    std::optional<std::size_t> spareFiles_;
};

}  // namespace tessera
