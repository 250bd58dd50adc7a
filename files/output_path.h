// Where an output goes, looked at before anything is written: whether the user must
// be asked about replacing a file, and which file a write through symbolic links
// lands on. Nothing here opens what could block or act on being opened.
#pragma once

#include <string>

namespace tessera {

// Whether the overwrite question is due: something at `path` that a reader could
// open. A FIFO, socket or device counts without being opened (a FIFO would block
// the open until a writer comes); the writer then refuses it. A folder, a path
// that exists but cannot be read, a dangling link or a loop of links does not.
bool outputExists(const std::string& path);

// The path a write to `path` lands on: `path` itself, or the end of its chain of
// symbolic links, as the kernel follows it. EFCreateError with `path` for a loop, a
// dangling link (nothing is created through one), a link the kernel refuses to
// follow, or one planted by another user in a shared sticky folder (the rule of the
// kernel's protected_symlinks, applied whatever the system's setting).
std::string followLinks(const std::string& path);

}  // namespace tessera
