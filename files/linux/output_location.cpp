/*
 * Finds an output's folder again by an open descriptor, which stays with the folder when it is
 * renamed or moved. The folder is opened before the output is written; afterwards the path as
 * given is tried first, and /proc is asked for the folder's present path only when that one no
 * longer serves.
 */
#include "files/output_location.h"

#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/linux/descriptors.h"
#include "files/path_parts.h"

namespace tessera {
namespace {

// The present path of the folder open as `fd`; empty when it has none (removed).
std::string pathOf(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    const auto n = ::readlink(link.c_str(), path.data(), path.size());
    // readlink cuts a long path without an error, so a full buffer may hold only part of it.
    if (n <= 0 || static_cast<std::size_t>(n) == path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    constexpr std::string_view kRemoved = " (deleted)";
    if (path.front() != '/' || path.ends_with(kRemoved))
        return {};
    return path;
}

}  // namespace

SystemHandle OutputLocation::holdFolder(const std::string& folder)
{
    // O_PATH needs no read permission on the folder, yet serves fstat and fstatat.
    return handleOf(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

void OutputLocation::releaseFolder(SystemHandle folder)
{
    ::close(descriptorOf(folder));
}

std::optional<std::string> OutputLocation::now() const
{
    if (!folder_.open())
        return given_;
    const int folder = descriptorOf(folder_);
    struct stat written{}, named{}, held{}, there{};
    // Looked up from the descriptor, so a moved folder is still searched; a link now under that
    // name is not followed.
    const bool found = ::fstatat(folder, name_.c_str(), &written, AT_SYMLINK_NOFOLLOW) == 0;
    if (found && ::stat(destination_.c_str(), &named) == 0 && sameFile(named, written))
        return given_;
    // Taken away from a folder that stayed where it was: it was written where asked.
    if (!found && ::fstat(folder, &held) == 0 && ::stat(folderOf(destination_).c_str(), &there) == 0 &&
        sameFile(held, there))
        return given_;
    const std::string path = pathOf(folder);
    if (!found || path.empty())
        return std::nullopt;
    // The root already ends in a slash: "/" gives "/a.bmp", "/x" gives "/x/a.bmp".
    return path == "/" ? "/" + name_ : path + "/" + name_;
}

}  // namespace tessera
