#include "files/abandoned_temporaries.h"

#include <chrono>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/linux/descriptors.h"
#include "files/output_path.h"
#include "files/path_parts.h"
#include "files/temporary_names.h"

namespace tessera {
namespace {

// Whether the temporary file open as `fd` under `name` was left by a writer that is
// gone. A writer locks its file before it marks it and keeps the lock until the file
// has its final name, whatever way it ends, so a marked file nobody holds a lock on
// was left by a join killed outright. A file without the mark is not this program's,
// or its writer has not marked it yet. A writer on another machine holds no lock
// that this one sees: a mark still written to within the last minute is taken for
// a live one. The lock taken here is the writer's to wait for, never the reverse.
bool abandoned(int fd, std::string_view name)
{
    constexpr auto kSettled = std::chrono::seconds(60);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    const std::string mark = temporaryMark(name);
    if (st.st_size < static_cast<off_t>(mark.size()))
        return false;
    std::string tail(mark.size(), '\0');
    if (::pread(fd, tail.data(), tail.size(), st.st_size - static_cast<off_t>(mark.size())) !=
            static_cast<ssize_t>(tail.size()) ||
        tail != mark)
        return false;
    return std::chrono::system_clock::from_time_t(st.st_mtime) + kSettled < std::chrono::system_clock::now();
}

void removeAbandonedIn(const std::string& folder)
{
    const int listing = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;  // a folder that cannot be listed: nothing is swept
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    const int at = ::dirfd(entries);
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const int fd = ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The name must still be the file examined, not one put there meanwhile.
        struct stat examined{}, named{};
        if (abandoned(fd, entry->d_name) && ::fstat(fd, &examined) == 0 &&
            ::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(examined, named))
            ::unlinkat(at, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(entries);
}

}  // namespace

void removeAbandonedTemporaries(const std::string& outputPath)
{
    if (outputPath.empty() || outputPath.back() == '/')
        return;
    std::string destination;
    try {
        destination = followLinks(outputPath);
    } catch (...) {
        return;  // a loop of links: the writer reports it
    }
    removeAbandonedIn(folderOf(destination));
}

}  // namespace tessera
