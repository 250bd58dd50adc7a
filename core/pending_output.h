// The join's output file, whose failures wait their turn. A join reads its inputs
// before it writes: an input that cannot be read is the failure shown, even when the
// output could not be created or written either. So a failure of the file is held
// until every input has been read, and raised at the commit.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>

#include "files/atomic_file.h"

namespace tessera {

class PendingOutput {
public:
    // Creates the temporary file and reserves the output's size.
    void open(const std::string& path, std::uint64_t size, AtomicFile::Replace replace);
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // What the file holds at `offset` (zeros where nothing was written, or once it failed).
    void readAt(std::uint64_t offset, std::span<std::uint8_t> bytes);
    bool failed() const { return failure_ != nullptr; }
    // Replaces the target with the complete file, or raises the failure held. Every
    // failure belongs to the output's path (Exception::file).
    void commit();

private:
    template <typename Step>
    void attempt(Step&& step);

    std::string path_;
    std::optional<AtomicFile> file_;
    std::exception_ptr failure_;
};

}  // namespace tessera
