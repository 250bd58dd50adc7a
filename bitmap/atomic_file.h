// A file that replaces its target only once it is complete: written to a temporary
// file in the target's folder, flushed, then renamed over the target. Until then
// an existing target stays exactly as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tessera {

class AtomicFile {
public:
    // Creates the temporary file. EFCreateError with `targetPath` when the target
    // cannot be created there (empty path, missing folder, a folder, no permission,
    // a read-only target).
    explicit AtomicFile(std::string targetPath);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Reserves `size` bytes on disk up front where the file system can, so that a
    // full disk shows before the work starts. EWriteError when there is no room.
    void reserve(std::uint64_t size);
    // Appends. EWriteError on a short write.
    void write(std::span<const std::uint8_t> bytes);
    // Writes at `offset` without moving the append position. EWriteError on a short write.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // How far commit() pushes the data before the move. ToDisk waits until the data is
    // on the device (fdatasync), so that even a power cut leaves the old file or the new
    // one. ToSystem only hands everything to the operating system: a failed write is still
    // caught, and file systems that replace by rename (ext4, btrfs, xfs) write the data
    // before the rename, but it avoids the wait, which for large outputs is as long as
    // the whole rest of the join.
    enum class Flush { ToDisk, ToSystem };

    // Moves the complete file over the target. EWriteError when the data cannot be
    // flushed, EFCreateError when the move fails.
    void commit(Flush flush = Flush::ToDisk);

    const std::string& targetPath() const { return target_; }

private:
    std::string target_;       // as given, for messages
    std::string destination_;  // the file replaced: the target, or what its link names
    std::string temporary_;
    int fd_ = -1;
    std::uint64_t position_ = 0;  // where write() appends
    std::uint64_t end_ = 0;       // end of the data written so far
    std::uint64_t reserved_ = 0;
    bool committed_ = false;
};

}  // namespace tessera
