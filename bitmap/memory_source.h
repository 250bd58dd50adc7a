// BMP bytes already in memory, as a ByteSource.
#pragma once

#include <cstdint>
#include <span>

#include "bitmap/byte_source.h"

namespace tessera {

class MemorySource final : public ByteSource {
public:
    // `bytes` must outlive the source.
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t size() const override { return bytes_.size(); }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace tessera
