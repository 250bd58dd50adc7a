#include "files/output_location.h"

#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap/errors.h"
#include "files/linux/descriptors.h"
#include "files/output_path.h"
#include "files/path_parts.h"

namespace tessera {
namespace {

// The present path of the folder open as `fd`; empty when it has none (removed).
std::string pathOf(int fd)
{
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string path(4096, '\0');
    const auto n = ::readlink(link.c_str(), path.data(), path.size());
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
    name_ = nameOf(destination_);
    folder_ = handleOf(::open(folderOf(destination_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

OutputLocation::~OutputLocation()
{
    if (folder_.open())
        ::close(descriptorOf(folder_));
}

std::string OutputLocation::now() const
{
    if (!folder_.open())
        return given_;
    struct stat written{}, named{};
    if (::fstatat(descriptorOf(folder_), name_.c_str(), &written, AT_SYMLINK_NOFOLLOW) != 0)
        throwFileCannotCreate(given_);
    if (::stat(destination_.c_str(), &named) == 0 && sameFile(named, written))
        return given_;
    const std::string folder = pathOf(descriptorOf(folder_));
    if (folder.empty())
        throwFileCannotCreate(given_);
    return folder == "/" ? "/" + name_ : folder + "/" + name_;
}

}  // namespace tessera
