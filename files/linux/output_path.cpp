#include "files/output_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap/errors.h"
#include "files/linux/descriptors.h"
#include "files/path_parts.h"

namespace tessera {
namespace {

// How many links the system itself follows before it calls the chain a loop (ELOOP).
constexpr int kMaxLinks = 40;

std::string readLink(const std::string& path, std::size_t sizeHint)
{
    std::string target(sizeHint + 1, '\0');
    for (;;) {
        const auto n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return {};
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);  // the link changed since lstat and grew
    }
}

// Whether a link at `link` may be followed, by the rule Linux applies with its
// protected_symlinks: in a folder that everybody may write to and only owners may
// remove from (the shared temporary folder), only a link of the follower's own or of
// the folder's owner. Applied here whatever the system's setting, since a link planted
// there by another user would redirect a root's join onto any file.
bool mayFollow(const std::string& link, const struct stat& linkStat)
{
    struct stat folder{};
    if (::stat(folderOf(link).c_str(), &folder) != 0)
        return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == folder.st_uid;
}

}  // namespace

bool outputExists(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (!S_ISREG(st.st_mode))
        return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::string followLinks(const std::string& path)
{
    std::string at = path;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat st{};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (!mayFollow(at, st))
            throwFileCannotCreate(path);
        const std::string target = readLink(at, static_cast<std::size_t>(st.st_size));
        if (target.empty())
            throwFileCannotCreate(path);
        // A relative link is relative to the folder holding it.
        const auto slash = at.rfind('/');
        at = target.front() == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
        if (links == kMaxLinks)
            throwFileCannotCreate(path);
    }
    if (at == path)
        return at;
    // The kernel follows the links itself, with its own protections: what it refuses,
    // or finds at no file (a dangling link is not created through), is refused, and
    // the end found here must be the file it opens.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        throwFileCannotCreate(path);
    struct stat opened{}, end{};
    const bool same = ::fstat(fd, &opened) == 0 && ::lstat(at.c_str(), &end) == 0 && sameFile(opened, end);
    ::close(fd);
    if (!same)
        throwFileCannotCreate(path);
    return at;
}

}  // namespace tessera
