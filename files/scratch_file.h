// An unnamed temporary file for what a join cannot hold in memory: nothing is left
// behind however the join ends. It reads as zeros where nothing was written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/system_handle.h"

namespace tessera {

class ScratchFile {
public:
    // A file of `size` bytes in TMPDIR (or /tmp). Raises EWriteError when none can be made.
    explicit ScratchFile(std::uint64_t size);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Raise EReadError and EWriteError when the file fails.
    void read(std::uint64_t at, void* out, std::size_t bytes) const;
    void write(std::uint64_t at, const void* in, std::size_t bytes);

private:
    SystemHandle file_;
};

}  // namespace tessera
