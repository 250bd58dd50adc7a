#include "files/abandoned_temporaries.h"

#include <chrono>
#include <optional>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap/errors.h"
#include "files/linux/descriptors.h"
#include "files/output_path.h"
#include "files/path_parts.h"
#include "files/temporary_names.h"

namespace tessera {
namespace {

// A reservation names a temporary name and nothing more: anything longer is a file.
constexpr off_t kLongestReservation = 128;

// Whether the temporary file open as `fd` was left by a writer that is gone. A writer
// locks its file from its creation and keeps the lock until the file has its final
// name, whatever way it ends. A writer on another machine holds no lock that this one
// sees: a file still written to within the last minute is taken for a live one. The
// lock taken here is the writer's to wait for, never the reverse.
bool abandoned(int fd)
{
    constexpr auto kSettled = std::chrono::seconds(60);
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    return std::chrono::system_clock::from_time_t(st.st_mtime) + kSettled < std::chrono::system_clock::now();
}

// Whether a live writer holds the file `name` in the folder `at`.
bool held(int at, const std::string& name)
{
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return !free;
}

// The temporary name the file open as `fd` reserves its name for, when it is a reservation.
std::optional<std::string> reservedFor(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLongestReservation)
        return std::nullopt;
    std::string contents(static_cast<std::size_t>(st.st_size), '\0');
    try {
        if (readAt(fd, contents.data(), contents.size(), 0) != contents.size())
            return std::nullopt;
    } catch (const Exception&) {
        return std::nullopt;
    }
    return reservingTemporary(contents);
}

// Removes `name` in the folder `at` when `remove` says so of the file open under it,
// and the name is still that file, not one put there meanwhile.
template <typename Remove>
void removeIf(int at, const std::string& name, Remove remove)
{
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat examined{}, named{};
    if (remove(fd) && ::fstat(fd, &examined) == 0 &&
        ::fstatat(at, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(examined, named))
        ::unlinkat(at, name.c_str(), 0);
    ::close(fd);
}

// The folder and name a write to `outputPath` lands on; nothing for a path the writer refuses.
std::optional<std::string> destinationOf(const std::string& outputPath)
{
    if (outputPath.empty() || outputPath.back() == '/')
        return std::nullopt;
    try {
        return followLinks(outputPath);
    } catch (...) {
        return std::nullopt;  // a link refused, or a loop of links: the writer reports it
    }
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
    while (const dirent* entry = ::readdir(entries))
        if (carriesOwnMark(entry->d_name))
            removeIf(at, entry->d_name, abandoned);
    ::closedir(entries);
}

}  // namespace

void removeAbandonedTemporaries(const std::string& outputPath)
{
    if (const auto destination = destinationOf(outputPath))
        removeAbandonedIn(folderOf(*destination));
}

void releaseAbandonedReservation(const std::string& outputPath)
{
    const auto destination = destinationOf(outputPath);
    if (!destination)
        return;
    const int at = ::open(folderOf(*destination).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return;
    // Only a small regular file is opened to be read: a device may act on being opened.
    struct stat st{};
    if (::fstatat(at, nameOf(*destination).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kLongestReservation) {
        ::close(at);
        return;
    }
    removeIf(at, nameOf(*destination), [&](int fd) {
        const auto temporary = reservedFor(fd);
        return temporary && !held(at, *temporary);
    });
    ::close(at);
}

void removeOwnReservation(SystemHandle folder, const std::string& name, const std::string& temporary)
{
    removeIf(descriptorOf(folder), name, [&](int fd) { return reservedFor(fd) == temporary; });
}

}  // namespace tessera
