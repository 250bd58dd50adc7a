/*
 * Keeps the destination folder open as a descriptor from before the write, so that a rename in
 * between does not lose the output. The constructor follows links, then splits the path into
 * folder and name; now() tries the given path first and asks the descriptor for its present path
 * only when that fails.
 */
#include "core/output_location.h"

#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap/errors.h"
#include "files/output_path.h"

namespace tessera {
namespace {

// The present path of the folder open as `fd`; empty when it has none (removed).
std::string pathOf(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    const auto n = ::readlink(link.c_str(), path.data(), path.size());
    // readlink cuts a long target short without an error, so a completely filled buffer counts as
    // no path.
    if (n <= 0 || static_cast<std::size_t>(n) == path.size())
        return {};
    path.resize(static_cast<std::size_t>(n));
    constexpr std::string_view kRemoved = " (deleted)";
    if (path.front() != '/' || path.ends_with(kRemoved))
        return {};
    return path;
}

}  // namespace

OutputLocation::OutputLocation(const std::string& outputPath) : given_(outputPath)
{
    try {
        destination_ = followLinks(outputPath);
    } catch (const Exception&) {
        return;  // the writer reports the loop of links
    }
    const auto slash = destination_.rfind('/');
    name_ = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
    // "a.bmp" gives ".", "/a.bmp" gives "/", and "/d/a.bmp" gives "/d".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : destination_.substr(0, slash);
    folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

OutputLocation::~OutputLocation()
{
    if (folder_ >= 0)
        ::close(folder_);
}

std::string OutputLocation::now() const
{
    if (folder_ < 0)
        return given_;
    struct stat written{}, named{};
    if (::fstatat(folder_, name_.c_str(), &written, AT_SYMLINK_NOFOLLOW) != 0)
        throwFileCannotCreate(given_);
    // Device and inode must both match: after a move, a different file may stand at the old path.
    if (::stat(destination_.c_str(), &named) == 0 && named.st_dev == written.st_dev && named.st_ino == written.st_ino)
        return given_;
    const std::string folder = pathOf(folder_);
    if (folder.empty())
        throwFileCannotCreate(given_);
    return folder == "/" ? "/" + name_ : folder + "/" + name_;
}

}  // namespace tessera
