// Where a BMP's bytes come from, read by position: a block of memory here, a file in
// files/. The readers see only this, so the format knows nothing of the system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessera {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The size when opened.
    virtual std::uint64_t size() const = 0;

    // Copies up to `count` bytes from `offset`; fewer only where the bytes end (a file
    // may have shrunk since it was opened). EReadError when the bytes cannot be read.
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const = 0;

    // Whether the bytes are still those that were opened, as far as can be told: a file
    // written, replaced or removed since, or its name now another file's, is not. A
    // reader that parsed the headers earlier can go on with them only while this holds.
    virtual bool unchangedSinceOpened() const { return true; }
};

}  // namespace tessera
