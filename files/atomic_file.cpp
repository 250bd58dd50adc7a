#include "files/atomic_file.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "bitmap/errors.h"
#include "files/output_path.h"
#include "files/temporary_names.h"

namespace tessera {
namespace {

[[noreturn]] void throwWriteError()
{
    fail(Reason::WriteFailed);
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

// The target's folder, open for the life of the file so that every step happens in
// the same folder. A folder that may be written and searched but not listed opens
// only as a path, which serves for everything but syncing it.
int openFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Runs `make` under fresh temporary names until one is free (`make` fails with
// EEXIST on a taken one). Each name is registered before the file can exist, so that
// no signal meets it unregistered. Returns the name, or nothing on another failure.
template <typename Make>
std::string underFreshName(PendingFile& pending, int folder, Make make)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = temporaryName();
        pending.named(folder, name);
        if (make(name))
            return name;
        pending.unnamed();
        if (errno != EEXIST)
            break;
    }
    return {};
}

}  // namespace

AtomicFile::AtomicFile(std::string targetPath, Replace replace) : target_(std::move(targetPath)), replace_(replace)
{
    const std::string& given = target_;  // messages name the path exactly as given
    if (given.empty() || given.back() == '/')
        throwFileCannotCreate(given);

    // A symbolic link is followed: the file it names is the one written, and the link stays.
    const std::string destination = followLinks(given);
    struct stat st{};
    const bool exists = ::lstat(destination.c_str(), &st) == 0;
    // Only a regular file is ever replaced: a folder, a device or a FIFO under this name
    // is no file a bitmap may take the place of.
    if (destination.back() == '/' ||
        (exists && (replace == Replace::Never || !S_ISREG(st.st_mode) || !writable(destination, st))))
        throwFileCannotCreate(given);

    const auto folder = folderOf(destination);
    struct stat folderStat{};
    if (::stat(folder.c_str(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode) || !writable(folder, folderStat) ||
        ::access(folder.c_str(), X_OK) != 0)
        throwFileCannotCreate(given);
    folder_ = openFolder(folder);
    if (folder_ < 0)
        throwFileCannotCreate(given);
    destination_ = nameOf(destination);
    try {
        create();
    } catch (...) {
        ::close(folder_);
        throw;
    }
    // Created like any new file (mode 0666 less the umask), then given the permissions
    // of the file it will replace.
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
    if (!temporary_.empty())
        ::unlinkat(folder_, temporary_.c_str(), 0);
    ::close(folder_);
}

void AtomicFile::create()
{
    // An unnamed file is named at commit through /proc/self/fd: without /proc it
    // could never be named, so a named file is made from the start.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            holdAsOwner();
            return;
        }
        // A file system without unnamed files (FAT, network ones) answers in one of these ways.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throwFileCannotCreate(target_);
    }
    temporary_ = underFreshName(pending_, folder_, [&](const std::string& name) {
        fd_ = ::openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd_ >= 0;
    });
    if (fd_ < 0)
        throwFileCannotCreate(target_);
    holdAsOwner();
}

// The lock that tells a later join this file's writer is alive; it goes with the
// writer's descriptor, whatever way the writer ends.
void AtomicFile::holdAsOwner()
{
    (void)::flock(fd_, LOCK_EX | LOCK_NB);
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

void AtomicFile::commit()
{
    // Space reserved but never written is given back, so the file ends where its data does.
    if (reserved_ > end_ && ::ftruncate(fd_, static_cast<off_t>(end_)) != 0)
        throwWriteError();
    struct stat st{};
    const bool replacing = ::fstatat(folder_, destination_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing && (replace_ == Replace::Never || !S_ISREG(st.st_mode)))
        throwFileCannotCreate(target_);
    if (replacing && ::fdatasync(fd_) != 0)
        throwWriteError();
    if (temporary_.empty())
        placeUnnamed(replacing);
    else
        placeNamed(replacing);
    pending_.unnamed();
    temporary_.clear();
    // The rename itself made durable; the data is safe either way, so failure is no
    // error (nor is a folder open only as a path, which cannot be synced).
    if (replacing)
        ::fsync(folder_);
}

// A new file is linked to its name, which fails if a file took the name meanwhile.
// No link replaces a file: in place of one, the file is linked to a temporary name
// and renamed over it.
void AtomicFile::placeUnnamed(bool replacing)
{
    if (!replacing) {
        if (!linkTo(destination_))
            throwFileCannotCreate(target_);
    } else {
        temporary_ = underFreshName(pending_, folder_, [&](const std::string& name) { return linkTo(name); });
        if (temporary_.empty() ||
            ::renameat(folder_, temporary_.c_str(), folder_, destination_.c_str()) != 0)
            throwFileCannotCreate(target_);
    }
    // File systems with unnamed files are local ones, which report a failed write when
    // it happens or at a sync, never at close.
    ::close(std::exchange(fd_, -1));
}

void AtomicFile::placeNamed(bool replacing)
{
    // A network file system may report a failed write only at close.
    if (::close(std::exchange(fd_, -1)) != 0)
        throwWriteError();
    const bool placed = replacing ? ::renameat(folder_, temporary_.c_str(), folder_, destination_.c_str()) == 0
                                  : renameWithoutReplacing();
    if (!placed)
        throwFileCannotCreate(target_);
}

bool AtomicFile::renameWithoutReplacing()
{
    if (::renameat2(folder_, temporary_.c_str(), folder_, destination_.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    // A file system without such renames (NFS): a second link takes the name, or fails
    // if the name is taken, and the temporary name goes.
    if (::linkat(folder_, temporary_.c_str(), folder_, destination_.c_str(), 0) != 0)
        return false;
    ::unlinkat(folder_, temporary_.c_str(), 0);
    return true;
}

bool AtomicFile::linkTo(const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace tessera
