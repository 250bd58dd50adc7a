#include "core/input_readers.h"

#include <algorithm>

namespace tessera {

InputReaders::InputReaders(const ImageList& list, std::size_t openLimit)
    : list_(list), openLimit_(std::max<std::size_t>(openLimit, 1))
{
}

void InputReaders::openEvery()
{
    const std::size_t count = list_.count();
    const std::size_t keptFrom = count - std::min(count, openLimit_);
    for (std::size_t i = 0; i < count; ++i) {
        BitmapRowReader opened(list_.entry(i).path);
        if (i >= keptFrom)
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
