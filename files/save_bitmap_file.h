// SaveBitmapFile: the writer's bytes put in a file that takes its name only when complete.
#pragma once

#include <string>

#include "bitmap/bitmap.h"
#include "files/atomic_file.h"

namespace tessera {

// Writes `bitmap` to `path` through an AtomicFile: an existing file is replaced only once
// the new one is complete, and with Replace::Never not at all. No raster gives a 0-byte
// file. EOutOfResources (before the file is touched) when the file would not fit the
// format's 32-bit sizes.
void SaveBitmapFile(const std::string& path, const Bitmap& bitmap,
                    AtomicFile::Replace replace = AtomicFile::Replace::Allowed);

}  // namespace tessera
