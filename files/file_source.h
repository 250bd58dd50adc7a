// The one place where an input file is opened and read: a BMP file as the readers'
// ByteSource.
#pragma once

#include <memory>
#include <string>

#include "bitmap/byte_source.h"

namespace tessera {

// Opens the regular file `path` for reading by position; EFOpenError otherwise,
// naming the file and carrying the system's reason. The open does not block, so a
// FIFO or a device cannot stall it. The file is closed with the source.
std::unique_ptr<ByteSource> openFileSource(const std::string& path);

}  // namespace tessera
