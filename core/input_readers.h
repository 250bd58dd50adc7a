// The inputs' readers for one join. Every input is opened in display order before a
// pixel is read, so that the first input that cannot be read is the failure shown,
// as when each input was read whole in turn; the strips then read them bottom first.
// Only a bounded number stay open: a row of more tiles than that is opened, read
// and closed again for every strip.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "bitmap/bitmap_row_reader.h"
#include "core/image_list.h"

namespace tessera {

class InputReaders {
public:
    InputReaders(const ImageList& list, std::size_t openLimit);

    // Opens every input in display order and raises the first failure. The last ones,
    // as many as may stay open, stay open: the strips read the bottom row first.
    void openEvery();

    // Whether a row of tiles with `inputs` inputs keeps its readers open from strip to strip.
    bool keepsOpen(std::size_t inputs) const { return inputs <= openLimit_; }

    // The reader of `input`, opened again if it was closed.
    BitmapRowReader& reader(std::size_t input);
    void close(std::size_t input);
    // Closes the readers of inputs [first, end).
    void close(std::size_t first, std::size_t end);

private:
    const ImageList& list_;
    std::size_t openLimit_;
    std::vector<std::pair<std::size_t, BitmapRowReader>> open_;  // by input; at most one more than openLimit_
};

}  // namespace tessera
