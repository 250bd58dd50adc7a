/*
 * Splits a path at its last separator by text alone, without asking the file system; a trailing
 * separator leaves an empty name.
 */
#include "files/path_parts.h"

#include <string_view>

namespace tessera {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif

}  // namespace

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of(kSeparators);
    if (slash == std::string::npos)
        return ".";
    // For "/a" the slash is at 0, and cutting before it would lose the root.
    if (slash == 0)
        return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of(kSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tessera
