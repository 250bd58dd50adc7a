#include "bitmap/picture_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include "bitmap/errors.h"
#include "bitmap/scaled_bitmap_file.h"

namespace tessera {
namespace {

// The characters after the last "." of the file name; empty when the name has none
// (a "." in a folder name does not count). UTF-8 continuation bytes are never "."
// or "/", so multi-byte names need no care here.
std::string extensionOf(const std::string& path)
{
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

bool equalsIgnoringCase(const std::string& text, const char* lower)
{
    std::size_t i = 0;
    for (; i < text.size() && lower[i]; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return i == text.size() && !lower[i];
}

// Icons and metafiles have no reader here; what they share with one is that the file
// must open first, and that BMP data (all Tessera ever hands them) is refused.
[[noreturn]] void refuseOtherFormat(const std::string& path, Reason refusal)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        fail(Reason::FileCannotOpen, path);
    ::close(fd);
    fail(refusal);
}

// Only bitmaps are read; every other name is refused, as its reader would refuse
// the BMP data Tessera hands it.
void requireBitmapName(const std::string& path)
{
    const auto extension = extensionOf(path);
    if (equalsIgnoringCase(extension, "bmp"))
        return;
    if (equalsIgnoringCase(extension, "ico"))
        refuseOtherFormat(path, Reason::NotAnIcon);
    if (equalsIgnoringCase(extension, "emf") || equalsIgnoringCase(extension, "wmf"))
        refuseOtherFormat(path, Reason::NotAMetafile);
    fail(Reason::UnknownExtension, extension);
}

}  // namespace

void loadPictureScaled(const std::string& path, std::int32_t width, std::int32_t height, Bitmap& target)
{
    requireBitmapName(path);
    loadBitmapFileScaled(path, width, height, target);
}

}  // namespace tessera
