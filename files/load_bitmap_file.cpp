/*
 * Both functions open the path with openFileSource and hand the source to a bitmap reader.
 */
#include "files/load_bitmap_file.h"

#include "files/file_source.h"

namespace tessera {

void LoadBitmapFile(const std::string& path, Bitmap& target)
{
    readBitmapFrom(openFileSource(path), target);
}

BitmapHeader probeBitmapFile(const std::string& path)
{
    return probeBitmap(*openFileSource(path));
}

}  // namespace tessera
