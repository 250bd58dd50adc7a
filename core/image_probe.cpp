#include "core/image_probe.h"

#include "bitmap/errors.h"
#include "files/load_bitmap_file.h"
#include "core/depth_label.h"

namespace tessera {

// The headers say everything the list shows, and the probe gives the full reader's
// verdict on them, so the pixels are never read here: listing thousands of files
// costs little more than opening them.
ImageEntry probeImageEntry(const std::string& path)
{
    const auto header = forInput(path, [&] { return probeBitmapFile(path); });
    return {path, std::to_string(header.width), std::to_string(header.height), depthLabel(header.pixelFormat)};
}

void AddImageFile(ImageList& list, const std::string& path)
{
    list.append(probeImageEntry(path));
}

}  // namespace tessera
