#include "files/scratch_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "bitmap/errors.h"

namespace tessera {
namespace {

// "tessera-scratch-" and 16 random hex digits: short enough for a pending name.
std::string freshScratchName()
{
    static thread_local std::mt19937_64 engine(std::random_device{}() ^
                                               static_cast<std::uint64_t>(::getpid()) << 32);
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(engine()));
    return std::string("tessera-scratch-") + digits;
}

// The scratch folder's failure: `reason` with the system's words, belonging to the folder.
[[noreturn]] void scratchFails(Reason reason, const std::string& folder, const std::string& why)
{
    try {
        fail(reason, {}, why);
    } catch (Exception& failure) {
        failure.setFile(folder);
        throw;
    }
}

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
    if (free < bytes)
        scratchFails(Reason::WriteFailed, folder,
                     "TMPDIR has " + std::to_string(static_cast<std::uint64_t>(free)) + " bytes free; the join needs " +
                         std::to_string(bytes));
}

ScratchFile::ScratchFile(std::uint64_t size) : folderPath_(scratchFolder())
{
#ifdef O_TMPFILE
    fd_ = ::open(folderPath_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd_ < 0) {
        folder_ = ::open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0)
            scratchFailsWith(Reason::WriteFailed, folderPath_, errno);
        // The name is among those a signal removes before the file exists, so that no
        // moment is left in which a signal would leave it behind; O_EXCL makes sure it
        // is a file of our own that the name stands for.
        for (int attempt = 0; fd_ < 0 && attempt < 16; ++attempt) {
            name_ = freshScratchName();
            pending_.named(folder_, name_);
            fd_ = ::openat(folder_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ < 0) {
                const int error = errno;
                pending_.unnamed();
                if (error != EEXIST || attempt == 15) {
                    ::close(folder_);
                    scratchFailsWith(Reason::WriteFailed, folderPath_, error);
                }
            }
        }
    }
    // A file extended without writing reads as zeros, and takes no space until written.
    // Some file systems cannot extend a file so (FUSE's FAT): it then grows as written.
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP && errno != EPERM &&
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
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (folder_ >= 0) {
        ::unlinkat(folder_, name_.c_str(), 0);
        pending_.unnamed();
        ::close(folder_);
        folder_ = -1;
    }
}

void ScratchFile::read(std::uint64_t at, void* out, std::size_t bytes) const
{
    auto* to = static_cast<char*>(out);
    auto offset = static_cast<off_t>(at);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd_, to, bytes, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            scratchFailsWith(Reason::ReadFailed, folderPath_, errno);
        if (n == 0) {  // past what a file that grows as written holds
            std::memset(to, 0, bytes);
            return;
        }
        to += n;
        offset += n;
        bytes -= static_cast<std::size_t>(n);
    }
}

void ScratchFile::write(std::uint64_t at, const void* in, std::size_t bytes)
{
    const auto* from = static_cast<const char*>(in);
    auto offset = static_cast<off_t>(at);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd_, from, bytes, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            scratchFailsWith(Reason::WriteFailed, folderPath_, n < 0 ? errno : ENOSPC);
        from += n;
        offset += n;
        bytes -= static_cast<std::size_t>(n);
    }
}

}  // namespace tessera
