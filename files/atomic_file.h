// A file that takes its target's name only once it is complete. It is written as
// an unnamed file in the target's folder, which the system frees with the process
// whatever stops it, and linked to the target's name at commit. Where the file
// system has no unnamed files, a temporary file with a short name of its own stands
// in, removed on failure and, through the pending-file registry, on SIGINT, SIGTERM
// and SIGHUP. Its writer locks it, marks it past the space reserved for it, and holds
// the lock until the file has its final name: a marked file nobody holds was left by
// a writer killed outright, and the next writer in the folder removes it. Until the
// commit an existing target stays exactly as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tessera {

class AtomicFile {
public:
    // Whether the commit may take the place of a file found at the target. Allowed
    // only once the user agreed to replace it; with Never, a file that appears while
    // the output is written (another program's, another join's) is left alone and
    // the commit fails instead.
    enum class Replace { Never, Allowed };

    // The folders that many files written one after another go to (the tiles of a
    // split): each is opened and looked at once for all of its files, so that a file
    // then costs only the calls of its own. Outlives every file made with it. Files
    // may be made with it by several threads at once.
    class Folders {
    public:
        Folders();
        ~Folders();
        Folders(const Folders&) = delete;
        Folders& operator=(const Folders&) = delete;

        // Whether files for `targetPath`'s folder are made faster by several threads
        // at once than by one: where they are unnamed until their commit, on a file
        // system that makes them side by side (ext4 and tmpfs do; xfs and btrfs make
        // them slower so, FAT and FUSE file systems have no unnamed files). False
        // also when the folder cannot be used: its first file then says why.
        bool gainFromThreads(const std::string& targetPath);

    private:
        friend class AtomicFile;
        struct Impl;
        std::unique_ptr<Impl> impl_;
    };

    // Starts the file. EFCreateError with `targetPath` when the target cannot be
    // created there (empty path, missing folder, a folder, no permission, a
    // read-only target, anything but a regular file, a loop of links) or, with
    // Replace::Never, when a file is there already.
    AtomicFile(std::string targetPath, Replace replace);
    // The same in one of `folders`, with one difference: with Replace::Never, a file
    // already at the target is not looked for here, and the commit fails on it instead
    // (the caller has asked about every target before).
    AtomicFile(std::string targetPath, Replace replace, Folders& folders);
    ~AtomicFile();  // gives the file up unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Reserves `size` bytes on disk up front where the file system can, so that a
    // full disk shows before the work starts. EWriteError when there is no room.
    void reserve(std::uint64_t size);
    // Appends. EWriteError on a short write.
    void write(std::span<const std::uint8_t> bytes);
    // Writes at `offset` without moving the append position. EWriteError on a short write.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // Reads back what was written at `offset`; what was never written reads as zeros.
    // EReadError when the system fails.
    void readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const;

    // Gives the complete file the target's name. In place of an existing file the
    // data reaches the device before the rename and the folder after it, so that a
    // power cut leaves the old file or the new one, never an empty one; a new file
    // skips that wait, since nothing can be lost. What is at the target is checked
    // after that wait, right before the name is given. SIGINT, SIGTERM and SIGHUP
    // wait for the commit's end (CommitSection). EWriteError when the data cannot
    // be flushed; EFCreateError when the name cannot be given, among others when a
    // file the commit may not replace is there.
    void commit();

    const std::string& targetPath() const { return target_; }

private:
    // What the commit needs of the system: a side of its own on each.
    struct Impl;

    std::string target_;  // as given, for messages
    std::unique_ptr<Impl> impl_;
    std::uint64_t position_ = 0;  // where write() appends
};

}  // namespace tessera
