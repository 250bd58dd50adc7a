#include "core/input_readers.h"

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
    open_.clear();
    open_.resize(list_.count());
    std::size_t keptMore = 0;
    for (std::size_t i = 0; i < list_.count(); ++i) {
        std::optional<BitmapRowReader> carried = carried_ ? carried_(i) : std::nullopt;
        const bool wasOpen = carried.has_value();
        BitmapRowReader opened = wasOpen ? std::move(*carried) : openInputReader(list_.entry(i).path);
        if (seen)
            seen(i, opened.shape());
        const bool firstBand = i >= keepFirst && i < keepEnd;
        // A reader already open costs no further descriptor: it is kept whatever the count.
        if (!firstBand && !wasOpen && keptMore >= keepMore)
            continue;
        if (!firstBand)
            ++keptMore;
        open_[i] = {std::move(opened), firstBand};
    }
}

BitmapRowReader& InputReaders::reader(std::size_t input)
{
    if (input >= open_.size())
        open_.resize(list_.count());
    Open& open = open_.at(input);
    if (open.reader && !open.checked && !open.reader->sourceUnchanged())
        open.reader.reset();
    if (!open.reader)
        open.reader.emplace(openInputReader(list_.entry(input).path));
    open.checked = true;
    return *open.reader;
}

void InputReaders::close(std::size_t first, std::size_t end)
{
    for (std::size_t i = first; i < end && i < open_.size(); ++i)
        open_[i].reader.reset();
}

}  // namespace tessera
