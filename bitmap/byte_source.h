// Where a BMP's bytes come from: a file, read by position, or a block of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessera {

class ByteSource {
public:
    // Opens a regular file for reading; EFOpenError otherwise. The open does not
    // block, so a FIFO or a device cannot stall it.
    static ByteSource openFile(const std::string& path);
    // Bytes that must outlive the source.
    static ByteSource ofMemory(std::span<const std::uint8_t> bytes);

    ~ByteSource();
    ByteSource(ByteSource&& other) noexcept;
    ByteSource& operator=(ByteSource&& other) noexcept;

    // The size when opened.
    std::uint64_t size() const { return size_; }

    // Copies up to `count` bytes from `offset`; fewer only where the bytes end (a file
    // may have shrunk since it was opened). EReadError when the file cannot be read.
    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const;

private:
    ByteSource() = default;

    int fd_ = -1;  // -1 for memory
    std::span<const std::uint8_t> memory_;
    std::uint64_t size_ = 0;
};

}  // namespace tessera
