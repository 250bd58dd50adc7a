/*
 * Performs the output file's operations while holding back their errors. open comes first and sets
 * the path and the file; writeAt and readAt go through attempt, which keeps one failure and turns
 * later steps into nothing. commit comes last and rethrows what was kept.
 */
#include "core/pending_output.h"

#include <algorithm>

#include "bitmap/errors.h"

namespace tessera {

template <typename Step>
void PendingOutput::attempt(Step&& step)
{
    if (failure_)
        return;
    try {
        step();
    } catch (Exception& failure) {
        // A failure to write names the output, as one of an input names the input.
        if (failure.file().empty())
            failure.setFile(path_);
        failure_ = std::current_exception();
        // No step reaches the empty file_ again, since attempt and commit both test failure_
        // first.
        file_.reset();
    }
}

void PendingOutput::open(const std::string& path, std::uint64_t size, AtomicFile::Replace replace)
{
    path_ = path;
    attempt([&] {
        file_.emplace(path, replace);
        file_->reserve(size);
    });
}

void PendingOutput::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    attempt([&] { file_->writeAt(offset, bytes); });
}

void PendingOutput::readAt(std::uint64_t offset, std::span<std::uint8_t> bytes)
{
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
    attempt([&] { file_->readAt(offset, bytes); });
}

void PendingOutput::commit()
{
    if (failure_)
        std::rethrow_exception(failure_);
    forInput(path_, [&] { file_->commit(); });
}

}  // namespace tessera
