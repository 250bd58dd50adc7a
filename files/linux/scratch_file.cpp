#include "files/scratch_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "bitmap/errors.h"
#include "files/linux/descriptors.h"
#include "files/scratch_failure.h"
#include "files/temporary_names.h"

namespace tessera {
namespace {

[[noreturn]] void scratchFailsWith(Reason reason, const std::string& folder, int error)
{
    scratchFails(reason, folder, std::string(std::strerror(error)) + " in TMPDIR");
}

}  // namespace

std::string scratchFolder()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

void checkScratchRoom(std::uint64_t bytes)
{
    if (bytes == 0)
        return;
    const std::string folder = scratchFolder();
    struct stat kind {};
    if (::stat(folder.c_str(), &kind) != 0)
        scratchFailsWith(Reason::WriteFailed, folder, errno);
    if (!S_ISDIR(kind.st_mode))
        scratchFailsWith(Reason::WriteFailed, folder, ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        scratchFailsWith(Reason::WriteFailed, folder, errno);
    struct statvfs space {};
    if (::statvfs(folder.c_str(), &space) != 0)
        scratchFailsWith(Reason::WriteFailed, folder, errno);
    const auto free = static_cast<unsigned __int128>(space.f_bavail) * space.f_frsize;
    const auto shown = static_cast<std::uint64_t>(std::min<unsigned __int128>(free, UINT64_MAX));
    checkScratchSpace(folder, "TMPDIR", shown, bytes);
}

ScratchFile::ScratchFile(std::uint64_t size) : folderPath_(scratchFolder())
{
#ifdef O_TMPFILE
    file_ = handleOf(::open(folderPath_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
#endif
    if (!file_.open()) {
        folder_ = handleOf(::open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder_.open())
            scratchFailsWith(Reason::WriteFailed, folderPath_, errno);
        // The name is among those a signal removes before the file exists, so that no
        // moment is left in which a signal would leave it behind; O_EXCL makes sure
        // that the name stands for a file of our own.
        for (int attempt = 0; !file_.open(); ++attempt) {
            name_ = scratchName();
            pending_.named(folder_, name_);
            file_ = handleOf(
                ::openat(descriptorOf(folder_), name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            // Locked for as long as it has its name: what a later join sweeps is only a
            // file whose join is gone (removeAbandonedScratchFiles). Where a sweep is
            // looking at the fresh file just then, a name of its own spares waiting.
            if (file_.open()) {
                if (::flock(descriptorOf(file_), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
                    break;
                ::unlinkat(descriptorOf(folder_), name_.c_str(), 0);
                ::close(descriptorOf(file_));
                file_ = {};
                errno = EEXIST;
            }
            const int error = errno;
            pending_.unnamed();
            if (error != EEXIST || attempt == 15) {
                ::close(descriptorOf(folder_));
                scratchFailsWith(Reason::WriteFailed, folderPath_, error);
            }
        }
    }
    // A file extended without writing reads as zeros, and takes no space until written.
    // Some file systems cannot extend a file so (FAT through FUSE): it then grows as
    // written, and what lies past its end reads as zeros too.
    if (::ftruncate(descriptorOf(file_), static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP && errno != EPERM &&
        errno != ENOSYS) {
        const int error = errno;
        release();
        scratchFailsWith(Reason::WriteFailed, folderPath_, error);
    }
}

ScratchFile::~ScratchFile()
{
    release();
}

void ScratchFile::release()
{
    if (file_.open())
        ::close(descriptorOf(file_));
    file_ = {};
    if (folder_.open()) {
        ::unlinkat(descriptorOf(folder_), name_.c_str(), 0);
        pending_.unnamed();
        ::close(descriptorOf(folder_));
        folder_ = {};
    }
}

}  // namespace tessera
