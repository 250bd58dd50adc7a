#include "core/opened_inputs.h"

#include <algorithm>
#include <exception>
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

OpenedInputs::Listed OpenedInputs::listInput(const std::string& path, bool keepReader)
{
    if (keepReader) {
        try {
            BitmapRowReader reader = openInputReader(path);
            const Bitmap& shape = reader.shape();
            ImageEntry entry{path, std::to_string(shape.width), std::to_string(shape.height),
                             depthLabel(shape.pixelFormat)};
            return {std::move(entry), std::move(reader)};
        } catch (...) {
            // The listing's verdict is the header's alone: a file whose table cannot be
            // read is listed, and its failure is the join's, as without a reader kept.
        }
    }
    return {probeImageEntry(path), std::nullopt};
}

void OpenedInputs::append(ImageList& list, Listed listed)
{
    list.append(std::move(listed.entry));
    if (listed.reader && roomToKeep() > 0) {
        readers_.push_back(std::move(listed.reader));
        ++kept_;
    } else {
        readers_.emplace_back();
    }
}

void OpenedInputs::add(ImageList& list, const std::string& path)
{
    append(list, listInput(path, roomToKeep() > 0));
}

void OpenedInputs::addEvery(ImageList& list, const NextPath& nextPath)
{
    // While the list is read the bands hold nothing open: their files are the threads'.
    OpeningThreads threads(roomToKeep(), bandInputs_);
    std::vector<std::string> paths;
    for (bool more = true; more;) {
        paths.clear();
        std::exception_ptr listFailure;
        try {
            while (paths.size() < OpeningThreads::kBatch) {
                auto path = nextPath();
                if (!path) {
                    more = false;
                    break;
                }
                paths.push_back(std::move(*path));
            }
        } catch (...) {
            listFailure = std::current_exception();
            more = false;
        }
        addBatch(list, paths, threads);
        if (listFailure)
            std::rethrow_exception(listFailure);
    }
}

void OpenedInputs::addBatch(ImageList& list, const std::vector<std::string>& paths, OpeningThreads& threads)
{
    if (!threads.worthThreads(paths.size())) {
        for (const std::string& path : paths)
            add(list, path);
        return;
    }
    // Readers are opened for as many of the batch as could be kept were every one of
    // them kept: never more open than the store may keep, and in order the same ones
    // as one at a time, unless an input whose reader cannot be made though its header
    // probes well leaves a place free.
    const std::size_t room = roomToKeep();
    std::vector<Listed> listed(paths.size());
    const auto failures =
        threads.openEach(paths.size(), [&](std::size_t i) { listed[i] = listInput(paths[i], i < room); });
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (failures[i])
            std::rethrow_exception(failures[i]);
        append(list, std::move(listed[i]));
    }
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
