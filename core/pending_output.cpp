/*
 * Passes opening and writing through attempt(), which keeps the first failure and skips every
 * later step, until commit() rethrows it.
 */
#include "core/pending_output.h"

#include "bitmap/errors.h"

namespace tessera {

template <typename Step>
void PendingOutput::attempt(Step&& step)
{
    if (failure_)
        return;
    try {
        step();
    } catch (const Exception&) {
        failure_ = std::current_exception();
        file_.reset();
    }
}

void PendingOutput::open(const std::string& path, std::uint64_t size, AtomicFile::Replace replace)
{
    attempt([&] {
        file_.emplace(path, replace);
        file_->reserve(size);
    });
}

void PendingOutput::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    attempt([&] { file_->writeAt(offset, bytes); });
}

void PendingOutput::commit()
{
    if (failure_)
        std::rethrow_exception(failure_);
    // Runs outside attempt(), so a failure here reaches the caller at once; open() must have come
    // first.
    file_->commit();
}

}  // namespace tessera
