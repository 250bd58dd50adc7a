#include "core/opened_inputs.h"

#include <algorithm>
#include <utility>

#include "core/depth_label.h"
#include "core/image_probe.h"
#include "core/input_readers.h"
#include "files/open_file_budget.h"

namespace tessera {

OpenedInputs::OpenedInputs(const JoinLimits& limits)
{
    // The join's bands get their open files first: under a low limit nothing is kept.
    const std::size_t room = inputsThatMayStayOpen(limits.openInputs);
    bandInputs_ = std::min(limits.bandInputs, room);
    mayKeep_ = room - bandInputs_;
}

void OpenedInputs::add(ImageList& list, const std::string& path)
{
    if (kept_ >= mayKeep_) {
        AddImageFile(list, path);
        readers_.emplace_back();
        return;
    }
    std::optional<BitmapRowReader> reader;
    try {
        reader.emplace(openInputReader(path));
    } catch (...) {
        // The listing's verdict is the header's alone: a file whose table cannot be read
        // is listed, and its failure is the join's, as without a reader kept.
        AddImageFile(list, path);
        readers_.emplace_back();
        return;
    }
    const Bitmap& shape = reader->shape();
    list.append({path, std::to_string(shape.width), std::to_string(shape.height), depthLabel(shape.pixelFormat)});
    readers_.push_back(std::move(reader));
    ++kept_;
}

std::optional<BitmapRowReader> OpenedInputs::take(std::size_t input)
{
    if (input >= readers_.size() || !readers_[input])
        return std::nullopt;
    std::optional<BitmapRowReader> reader = std::move(readers_[input]);
    readers_[input].reset();
    if (!reader->sourceUnchanged())
        return std::nullopt;
    return reader;
}

}  // namespace tessera
