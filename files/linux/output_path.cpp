#include "files/output_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap/errors.h"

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
            return at;
        const std::string target = readLink(at, static_cast<std::size_t>(st.st_size));
        if (target.empty())
            return at;
        // A relative link is relative to the folder holding it.
        const auto slash = at.rfind('/');
        at = target.front() == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
    }
    throwFileCannotCreate(path);
}

}  // namespace tessera
