#include "core/input_readers.h"

#include <algorithm>

#include "bitmap/errors.h"
#include "files/file_source.h"

namespace tessera {

namespace {

// The reader of one input; whatever fails in it, from opening on, names that input.
// Its pieces only go to copies, so run-length rows may come as indices: the copy then
// maps them through a table of 256 rather than converting every pixel's colour.
BitmapRowReader openInput(const std::string& path)
{
    return forInput(path, [&] {
        BitmapRowReader reader(openFileSource(path), path);
        reader.readRunLengthAsIndices();
        return reader;
    });
}

}  // namespace

void InputReaders::openEvery(std::size_t keepFirst, std::size_t keepEnd, const ShapeSeen& seen)
{
    for (std::size_t i = 0; i < list_.count(); ++i) {
        BitmapRowReader opened = openInput(list_.entry(i).path);
        if (seen)
            seen(i, opened.shape());
        if (i >= keepFirst && i < keepEnd)
            open_.emplace_back(i, std::move(opened));
    }
}

BitmapRowReader& InputReaders::reader(std::size_t input)
{
    const auto found = std::ranges::find(open_, input, &std::pair<std::size_t, BitmapRowReader>::first);
    if (found != open_.end())
        return found->second;
    return open_.emplace_back(input, openInput(list_.entry(input).path)).second;
}

void InputReaders::close(std::size_t first, std::size_t end)
{
    std::erase_if(open_, [&](const auto& entry) { return entry.first >= first && entry.first < end; });
}

}  // namespace tessera
