#include "core/input_readers.h"

#include <algorithm>

namespace tessera {

InputReaders::InputReaders(const ImageList& list, std::size_t openLimit)
    : list_(list), openLimit_(std::max<std::size_t>(openLimit, 1))
{
}

void InputReaders::openEvery(std::size_t keepFirst, std::size_t keepEnd)
{
    const bool keeping = keepsOpen(keepEnd - keepFirst);
    for (std::size_t i = 0; i < list_.count(); ++i) {
        BitmapRowReader opened(list_.entry(i).path);
        if (keeping && i >= keepFirst && i < keepEnd)
            open_.emplace_back(i, std::move(opened));
    }
}

BitmapRowReader& InputReaders::reader(std::size_t input)
{
    const auto found = std::ranges::find(open_, input, &std::pair<std::size_t, BitmapRowReader>::first);
    if (found != open_.end())
        return found->second;
    return open_.emplace_back(input, BitmapRowReader(list_.entry(input).path)).second;
}

void InputReaders::close(std::size_t input)
{
    close(input, input + 1);
}

void InputReaders::close(std::size_t first, std::size_t end)
{
    std::erase_if(open_, [&](const auto& entry) { return entry.first >= first && entry.first < end; });
}

}  // namespace tessera
