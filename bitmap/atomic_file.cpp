#include "bitmap/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "bitmap/errors.h"

namespace tessera {
namespace {

[[noreturn]] void throwWriteError()
{
    fail(Reason::WriteFailed);
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Write permission by the mode bits alone: a superuser passes access(W_OK) on anything,
// yet a file or folder nobody may write is still meant to be left alone.
bool writable(const std::string& path, const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access(path.c_str(), W_OK) == 0;
}

std::string randomSuffix()
{
    static thread_local std::mt19937_64 engine(
        std::random_device{}() ^ static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(engine()));
    return text;
}

}  // namespace

AtomicFile::AtomicFile(std::string targetPath) : target_(std::move(targetPath))
{
    const std::string& given = target_;  // messages name the path exactly as given
    if (given.empty() || given.back() == '/')
        throwFileCannotCreate(given);

    // A symbolic link is followed: the file it names is the one replaced, and the link stays.
    std::string destination = given;
    struct stat st{};
    if (::lstat(given.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(given.c_str(), nullptr)) {
            destination = resolved;
            std::free(resolved);
        }
    }

    const bool exists = ::stat(destination.c_str(), &st) == 0;
    // Only a regular file is ever replaced: a folder, a device or a pipe under this name
    // is no file we may put a bitmap in its place.
    if (exists && (!S_ISREG(st.st_mode) || !writable(destination, st)))
        throwFileCannotCreate(given);

    const auto folder = folderOf(destination);
    struct stat folderStat{};
    if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode) || !writable(folder, folderStat) ||
        ::access(folder.c_str(), X_OK) != 0)
        throwFileCannotCreate(given);

    // The temporary file sits beside the target, so that the final rename stays within
    // one file system. Created like any new file (mode 0666 less the umask), then given
    // the permissions of the file it will replace.
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temporary_ = folder + "/." + nameOf(destination) + "." + randomSuffix() + ".tmp";
        fd_ = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        throwFileCannotCreate(given);
    destination_ = destination;
    if (exists) {
        ::fchmod(fd_, st.st_mode & 0777);  // set-id bits are not carried over to a new file
        if (::geteuid() == 0)
            (void)!::fchown(fd_, st.st_uid, st.st_gid);
    }
}

AtomicFile::~AtomicFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

void AtomicFile::reserve(std::uint64_t size)
{
    if (size == 0)
        return;
    if (size > static_cast<std::uint64_t>(LLONG_MAX))
        throwWriteError();
    // A file system that cannot reserve space finds a full disk when the data is written.
    const int rc = ::fallocate(fd_, 0, 0, static_cast<off_t>(size));
    if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        throwWriteError();
    if (rc == 0)
        reserved_ = std::max(reserved_, size);
}

void AtomicFile::write(std::span<const std::uint8_t> bytes)
{
    writeAt(position_, bytes);
    position_ += bytes.size();
}

void AtomicFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    const auto* data = bytes.data();
    std::size_t left = bytes.size();
    auto at = offset;
    while (left > 0) {
        const auto n = ::pwrite(fd_, data, left, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)  // a full disk, a file size limit, an I/O error
            throwWriteError();
        data += n;
        left -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    end_ = std::max(end_, at);
}

void AtomicFile::commit(Flush flush)
{
    // Space reserved but never written is given back, so the file ends where its data does.
    if (reserved_ > end_ && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0)
        throwWriteError();
    if (flush == Flush::ToDisk && ::fdatasync(fd_) != 0)
        throwWriteError();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throwWriteError();
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0)
        throwFileCannotCreate(target_);
    committed_ = true;
    if (flush == Flush::ToSystem)
        return;
    // Make the rename itself durable; the data is safe either way, so failure is no error.
    const int folder = ::open(folderOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace tessera
