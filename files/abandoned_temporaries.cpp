/*
 * Goes through the folder that the output's resolved path lies in and unlinks regular files with
 * temporary names that are old enough and whose lock can be taken. Whatever cannot be opened,
 * examined or locked is passed over without a word.
 */
#include "files/abandoned_temporaries.h"

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/output_path.h"
#include "files/temporary_names.h"

namespace tessera {
namespace {

void removeAbandonedIn(const std::string& folder)
{
    // A writer creates its file first and locks it a moment later; the age limit keeps a file
    // caught between the two steps from being taken for an abandoned one.
    constexpr auto kSettled = std::chrono::seconds(60);
    const int listing = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;  // a folder that cannot be listed: nothing is swept
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    const int at = ::dirfd(entries);
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        // Without O_NONBLOCK, opening a FIFO of such a name would hang until something wrote to
        // it; O_NOFOLLOW refuses a symbolic link.
        const int fd = ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st{};
        const bool settled = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                             std::chrono::system_clock::from_time_t(st.st_mtime) + kSettled < now;
        if (settled && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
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
