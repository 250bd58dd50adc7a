#pragma once

#include <string>

#include "core/image_list.h"

namespace tessera {

// Reads `path` as a bitmap and appends its row (path, width, height, depth label)
// to `list`. Raises the reader's exception and appends nothing on failure.
void AddImageFile(ImageList& list, const std::string& path);

// The four texts a file would get, without touching a list.
ImageEntry probeImageEntry(const std::string& path);

}  // namespace tessera
