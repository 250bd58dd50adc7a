// The inputs' readers for one join. Every input is opened in display order before a
// pixel is read, so that the first input that cannot be read is the failure shown,
// as when each input was read whole in turn. The strips then open the inputs of one
// band at a time and keep them open through its strips, so that each input is opened
// at most twice in a join, whatever the shape of the layout.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "bitmap/bitmap_row_reader.h"
#include "core/image_list.h"

namespace tessera {

class InputReaders {
public:
    explicit InputReaders(const ImageList& list) : list_(list) {}

    // What a caller learns of each input as it is opened: its index and its shape
    // (BitmapRowReader::shape()).
    using ShapeSeen = std::function<void(std::size_t input, const Bitmap& shape)>;

    // Opens every input in display order and raises the first failure. Those of
    // [keepFirst, keepEnd), the first band the strips read, stay open. `seen`, if any,
    // is told of each input as it opens; what it raises ends the opening.
    void openEvery(std::size_t keepFirst = 0, std::size_t keepEnd = 0, const ShapeSeen& seen = {});

    // The reader of `input`, opened again if it was closed.
    BitmapRowReader& reader(std::size_t input);
    // Closes the readers of inputs [first, end).
    void close(std::size_t first, std::size_t end);

private:
    const ImageList& list_;
    std::vector<std::pair<std::size_t, BitmapRowReader>> open_;  // by input
};

}  // namespace tessera
