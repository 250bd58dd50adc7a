// A temporary file for what a join cannot hold in memory, in TMPDIR (or /tmp): nothing
// is left behind however the join ends. Where the folder makes unnamed files it is
// one; where it does not (FAT, or FUSE file systems that cannot even grow a file whose
// name is gone), it keeps a short name of its own until it is closed, among the
// names a signal removes (pending_files.h). It reads as zeros where nothing was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/pending_files.h"
#include "files/system_handle.h"

namespace tessera {

// The folder scratch files are made in: TMPDIR, or /tmp where TMPDIR is unset or empty.
std::string scratchFolder();

// Checks, before a join writes anything, that scratch files of `bytes` in all fit in
// the scratch folder: an EWriteError belonging to the folder, with the reason (it is
// missing, cannot be written to, or has too little room), when they do not.
void checkScratchRoom(std::uint64_t bytes);

class ScratchFile {
public:
    // A file of `size` bytes. Raises EWriteError belonging to the scratch folder, with
    // the system's reason, when none can be made.
    explicit ScratchFile(std::uint64_t size);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Raise EReadError and EWriteError belonging to the scratch folder when the file fails.
    void read(std::uint64_t at, void* out, std::size_t bytes) const;
    void write(std::uint64_t at, const void* in, std::size_t bytes);

private:
    // Closes the file, and removes its name where it has one.
    void release();

    std::string folderPath_;
    SystemHandle file_;
    SystemHandle folder_;  // open while the file has a name, for the signal handler
    std::string name_;     // empty for an unnamed file
    PendingFile pending_;
};

}  // namespace tessera
