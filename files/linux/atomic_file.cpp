#include "files/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <climits>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "bitmap/errors.h"
#include "files/abandoned_temporaries.h"
#include "files/linux/descriptors.h"
#include "files/path_parts.h"
#include "files/pending_files.h"
#include "files/scratch_file.h"
#include "files/output_path.h"
#include "files/temporary_names.h"

namespace tessera {
namespace {

// The system's reason is that of the call that just failed.
[[noreturn]] void throwWriteError(int error = errno)
{
    fail(Reason::WriteFailed, {}, std::strerror(error));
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

// The folder `folder` of the target `given`, checked and opened; EFCreateError with
// `given` and the system's reason when no file can be made there.
int openCheckedFolder(const std::string& folder, const std::string& given)
{
    struct stat folderStat{};
    if (::stat(folder.c_str(), &folderStat) != 0)
        throwFileCannotCreate(given, std::strerror(errno));
    if (!S_ISDIR(folderStat.st_mode))
        throwFileCannotCreate(given, std::strerror(ENOTDIR));
    if (!writable(folder, folderStat) || ::access(folder.c_str(), X_OK) != 0)
        throwFileCannotCreate(given, std::strerror(EACCES));
    const int fd = openFolder(folder);
    if (fd < 0)
        throwFileCannotCreate(given, std::strerror(errno));
    return fd;
}

// Runs `make` under fresh temporary names until one is free (`make` fails with
// EEXIST on a taken one). Each name is registered before the file can exist, so that
// no signal meets it unregistered. Returns the name, or nothing on another failure.
template <typename Make>
std::string underFreshName(PendingFile& pending, int folder, Make make)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = temporaryName();
        pending.named(handleOf(folder), name);
        if (make(name)) {
            pending.created();
            return name;
        }
        pending.unnamed();
        if (errno != EEXIST)
            break;
    }
    return {};
}

// Whether the file system holding the folder open as `folder` keeps only bytes
// appended in order: FAT through FUSE (fusefat) refuses some writes that leave a gap
// or go over bytes already written, and loses others while reporting success. Told
// by the mount's type, found in the mount table by the folder's device.
bool keepsOnlyAppends(int folder)
{
    struct stat st{};
    if (::fstat(folder, &st) != 0)
        return false;
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    for (std::string line; std::getline(mounts, line);) {
        // "ID PARENT MAJOR:MINOR ROOT POINT OPTIONS [FIELDS...] - TYPE SOURCE OPTIONS"
        std::istringstream fields(line);
        std::string id, parent, numbers;
        fields >> id >> parent >> numbers;
        const auto dash = line.find(" - ");
        if (numbers == device && dash != std::string::npos)
            return line.compare(dash + 3, 13, "fuse.fusefat ") == 0;
    }
    return false;
}

// A folder open for the files written into it one after another, and what the
// first of them found out about its file system.
struct SharedFolder {
    SharedFolder(std::string folderPath, int descriptor) : path(std::move(folderPath)), fd(descriptor) {}
    ~SharedFolder() { ::close(fd); }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    const std::string path;  // as the targets name it
    const int fd;
    std::atomic<bool> unnamedFiles{true};  // until the file system refuses one
    std::atomic<int> appendOnly{-1};       // 0 or 1 once the first named file knows
};

}  // namespace

// Files that follow each other mostly share a folder: the last one stays open, and
// goes with the last file in it once another folder's file comes.
struct AtomicFile::Folders::Impl {
    // The folder of `target`, opened unless it is the last one; EFCreateError as for
    // the file. Tells whether /proc/self/fd can name unnamed files.
    std::shared_ptr<SharedFolder> folderOf(const std::string& target, bool& unnamedFilesCanBeNamed);

    std::mutex mutex;  // for the two below: files are made by several threads at once
    std::shared_ptr<SharedFolder> last;
    std::optional<bool> unnamedFilesCanBeNamed;  // whether /proc/self/fd is there
};

std::shared_ptr<SharedFolder> AtomicFile::Folders::Impl::folderOf(const std::string& target,
                                                                  bool& canBeNamed)
{
    const std::string folder = tessera::folderOf(target);
    std::lock_guard lock(mutex);
    if (!last || last->path != folder)
        last = std::make_shared<SharedFolder>(folder, openCheckedFolder(folder, target));
    if (!unnamedFilesCanBeNamed)
        unnamedFilesCanBeNamed = ::access("/proc/self/fd", X_OK) == 0;
    canBeNamed = *unnamedFilesCanBeNamed;
    return last;
}

AtomicFile::Folders::Folders() : impl_(std::make_unique<Impl>()) {}

AtomicFile::Folders::~Folders() = default;

// Measured with bench/split_threads_bench.sh: four threads make files there in 0.7 of
// one thread's time or less; xfs and btrfs take 1.3 to 1.8 times as long.
bool AtomicFile::Folders::gainFromThreads(const std::string& targetPath)
{
    try {
        bool canBeNamed = false;
        const auto folder = impl_->folderOf(targetPath, canBeNamed);
        struct statfs kind{};
        if (!canBeNamed || !folder->unnamedFiles.load() || ::fstatfs(folder->fd, &kind) != 0 ||
            (kind.f_type != EXT4_SUPER_MAGIC && kind.f_type != TMPFS_MAGIC))
            return false;
        // Asked of the folder itself: one that refuses unnamed files is no such file system.
        const int unnamed = ::openat(folder->fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (unnamed < 0)
            return false;
        ::close(unnamed);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

struct AtomicFile::Impl {
    Impl(const std::string& target, Replace replace, Folders::Impl* folders);
    ~Impl();

    bool startIn(Folders::Impl& folders);
    void create(bool unnamedFilesCanBeNamed);
    bool endAtData();
    void reserve(std::uint64_t size);
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const;
    void spool(std::uint64_t size);
    void copySpool();
    void commit();
    bool targetTaken() const;
    void syncData();
    void placeUnnamed(bool replacing);
    void placeNamed(bool replacing);
    bool renameWithoutReplacing();
    bool renameOverReservation();
    bool linkTo(const std::string& name);

    const std::string& target_;  // the owner's, as given, for messages
    std::string destination_;    // the name the commit gives, in folder_
    Replace replace_;
    int folder_ = -1;            // the target's folder, where the file is made
    std::shared_ptr<SharedFolder> shared_;  // holds folder_ when it serves other files too
    int fd_ = -1;
    std::string temporary_;      // the file's name in folder_ while it has one
    PendingFile pending_;
    std::uint64_t end_ = 0;       // end of the data written so far
    std::uint64_t reserved_ = 0;
    // Where the file system keeps only appends, the file is made in a scratch file
    // and copied over in order at the commit.
    bool appendOnly_ = false;
    std::unique_ptr<ScratchFile> spool_;  // from the first write or reservation
    std::uint64_t spooled_ = 0;  // the scratch file's size
};

AtomicFile::AtomicFile(std::string targetPath, Replace replace)
    : target_(std::move(targetPath)), impl_(std::make_unique<Impl>(target_, replace, nullptr))
{
}

AtomicFile::AtomicFile(std::string targetPath, Replace replace, Folders& folders)
    : target_(std::move(targetPath)), impl_(std::make_unique<Impl>(target_, replace, folders.impl_.get()))
{
}

AtomicFile::~AtomicFile() = default;

void AtomicFile::reserve(std::uint64_t size)
{
    impl_->reserve(size);
}

void AtomicFile::write(std::span<const std::uint8_t> bytes)
{
    impl_->writeAt(position_, bytes);
    position_ += bytes.size();
}

void AtomicFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    impl_->writeAt(offset, bytes);
}

void AtomicFile::readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const
{
    impl_->readAt(offset, bytes);
}

void AtomicFile::commit()
{
    impl_->commit();
}

AtomicFile::Impl::Impl(const std::string& target, Replace replace, Folders::Impl* folders)
    : target_(target), replace_(replace)
{
    const std::string& given = target_;  // messages name the path exactly as given
    if (given.empty() || given.back() == '/')
        throwFileCannotCreate(given);
    if (folders && startIn(*folders))
        return;

    // A symbolic link is followed: the file it names is the one written, and the link stays.
    const std::string destination = followLinks(given);
    struct stat st{};
    const bool exists = ::lstat(destination.c_str(), &st) == 0;
    // Only a regular file is ever replaced: a folder, a device or a FIFO under this name
    // is no file a bitmap may take the place of.
    if (destination.back() == '/' ||
        (exists && (replace == Replace::Never || !S_ISREG(st.st_mode) || !writable(destination, st))))
        throwFileCannotCreate(given);

    // The folder's failures are the system's: their reason is said.
    folder_ = openCheckedFolder(folderOf(destination), given);
    destination_ = nameOf(destination);
    try {
        create(::access("/proc/self/fd", X_OK) == 0);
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

AtomicFile::Impl::~Impl()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!temporary_.empty())
        ::unlinkat(folder_, temporary_.c_str(), 0);
    if (!shared_)
        ::close(folder_);
}

// Starts the file in the folder `folders` holds for it, where only the target's name
// needs a look. False, with nothing done, when something stands at the target that
// the commit may replace: that takes the whole look of a file on its own.
bool AtomicFile::Impl::startIn(Folders::Impl& folders)
{
    bool unnamedFilesCanBeNamed = false;
    auto folder = folders.folderOf(target_, unnamedFilesCanBeNamed);
    destination_ = nameOf(target_);
    // With Never, whatever stands at the name makes the commit fail, so it is not looked for.
    struct stat st{};
    if (replace_ == Replace::Allowed &&
        (::fstatat(folder->fd, destination_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT))
        return false;
    shared_ = std::move(folder);
    folder_ = shared_->fd;
    create(unnamedFilesCanBeNamed);
    return true;
}

// An unnamed file is named at commit through /proc/self/fd: where
// `unnamedFilesCanBeNamed` says there is none, a named file is made from the start.
void AtomicFile::Impl::create(bool unnamedFilesCanBeNamed)
{
    if (unnamedFilesCanBeNamed && (!shared_ || shared_->unnamedFiles)) {
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            return;
        // A file system without unnamed files (FAT, network ones) answers in one of these ways.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throwFileCannotCreate(target_, std::strerror(errno));
        if (shared_)
            shared_->unnamedFiles.store(false);
    }
    // The file is locked from the moment it has its name until it has its final one:
    // a file so named that nobody holds was left by a writer killed outright.
    temporary_ = underFreshName(pending_, folder_, [&](const std::string& name) {
        fd_ = ::openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0)
            return false;
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return true;
        // A sweep in another join is looking at the fresh file: a name of its own
        // spares waiting for it.
        ::unlinkat(folder_, name.c_str(), 0);
        ::close(std::exchange(fd_, -1));
        errno = EEXIST;
        return false;
    });
    if (fd_ < 0)
        throwFileCannotCreate(target_, std::strerror(errno));
    if (!shared_) {
        appendOnly_ = keepsOnlyAppends(folder_);
    } else {
        if (shared_->appendOnly.load() < 0)
            shared_->appendOnly.store(keepsOnlyAppends(folder_) ? 1 : 0);
        appendOnly_ = shared_->appendOnly.load() == 1;
    }
}

void AtomicFile::Impl::spool(std::uint64_t size)
{
    if (spool_ && size <= spooled_)
        return;
    if (spool_)
        size = std::max(size, 2 * spooled_);  // grown rarely, however it is written
    auto grown = std::make_unique<ScratchFile>(size);
    std::vector<std::uint8_t> chunk(1 << 20);
    for (std::uint64_t at = 0; spool_ && at < end_;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end_ - at));
        spool_->read(at, chunk.data(), count);
        grown->write(at, chunk.data(), count);
        at += count;
    }
    spool_ = std::move(grown);
    spooled_ = size;
}

// The spooled file written into the temporary file from its start to its end.
void AtomicFile::Impl::copySpool()
{
    std::vector<std::uint8_t> chunk(1 << 20);
    for (std::uint64_t at = 0; at < end_;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end_ - at));
        spool_->read(at, chunk.data(), count);
        tessera::writeAt(fd_, chunk.data(), count, at);
        at += count;
    }
    spool_.reset();
}

void AtomicFile::Impl::readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const
{
    std::size_t got = 0;
    if (spool_) {
        got = offset < spooled_ ? static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), spooled_ - offset)) : 0;
        spool_->read(offset, bytes.data(), got);
    } else if (!appendOnly_) {
        got = tessera::readAt(fd_, bytes.data(), bytes.size(), offset);
    }  // (where only appends are kept, nothing was written before the scratch file)
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), std::uint8_t{0});
}

// Cuts space reserved but never written. True when the file's end moved.
bool AtomicFile::Impl::endAtData()
{
    if (reserved_ <= end_)
        return false;
    if (::ftruncate(fd_, static_cast<off_t>(end_)) != 0)
        throwWriteError();
    reserved_ = end_;
    return true;
}

void AtomicFile::Impl::reserve(std::uint64_t size)
{
    if (size == 0)
        return;
    if (size > static_cast<std::uint64_t>(LLONG_MAX))
        throwWriteError(EFBIG);
    if (appendOnly_)
        return spool(size);
    // A file system that cannot reserve space finds a full disk when the data is written.
    const int rc = ::fallocate(fd_, 0, 0, static_cast<off_t>(size));
    if (rc != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        throwWriteError();
    if (rc == 0)
        reserved_ = std::max(reserved_, size);
}

void AtomicFile::Impl::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    if (appendOnly_) {
        spool(offset + bytes.size());
        spool_->write(offset, bytes.data(), bytes.size());
        end_ = std::max(end_, offset + bytes.size());
        return;
    }
    tessera::writeAt(fd_, bytes.data(), bytes.size(), offset);
    end_ = std::max(end_, offset + bytes.size());
}

void AtomicFile::Impl::commit()
{
    if (spool_)
        copySpool();
    CommitSection section;
    // With Never, nothing is looked for at the target: the name is given by a call that
    // fails wherever something stands there, as the look would.
    const bool mayReplace = replace_ == Replace::Allowed;
    // In place of an existing file the data reaches the device first, so that a power
    // cut leaves the old file or the new one.
    bool synced = false;
    if (mayReplace && targetTaken()) {
        syncData();
        synced = true;
    }
    if (endAtData() && synced)
        syncData();  // the new end, quickly
    // Checked again after the long wait for the device, right before the name is
    // given: what the name is given in place of is what was checked.
    bool replacing = mayReplace && targetTaken();
    if (replacing && !synced) {  // a file came meanwhile, one the user agreed to replace
        syncData();
        replacing = targetTaken();
    }
    if (temporary_.empty())
        placeUnnamed(replacing);
    else
        placeNamed(replacing);
    pending_.unnamed();
    temporary_.clear();
    ::close(std::exchange(fd_, -1));
    // The rename itself made durable; the data is safe either way, so failure is no
    // error (nor is a folder open only as a path, which cannot be synced).
    if (replacing)
        ::fsync(folder_);
    section.succeeded();
}

// Whether the commit (one that may replace) takes the place of a file, looked at
// through the target's folder. EFCreateError when that is no regular file.
bool AtomicFile::Impl::targetTaken() const
{
    struct stat st{};
    if (::fstatat(folder_, destination_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(st.st_mode))
        throwFileCannotCreate(target_);
    return true;
}

void AtomicFile::Impl::syncData()
{
    if (::fdatasync(fd_) != 0)
        throwWriteError();
}

// A new file is linked to its name, which fails if a file took the name meanwhile.
// No link replaces a file: in place of one, the file is linked to a temporary name
// and renamed over it.
void AtomicFile::Impl::placeUnnamed(bool replacing)
{
    if (!replacing) {
        if (!linkTo(destination_))
            throwFileCannotCreate(target_);
    } else {
        // Locked before it has a name, as a named temporary file is: no sweep may take
        // it for abandoned while it waits for its rename.
        (void)::flock(fd_, LOCK_EX | LOCK_NB);
        temporary_ = underFreshName(pending_, folder_, [&](const std::string& name) { return linkTo(name); });
        if (temporary_.empty() ||
            ::renameat(folder_, temporary_.c_str(), folder_, destination_.c_str()) != 0)
            throwFileCannotCreate(target_);
    }
}

void AtomicFile::Impl::placeNamed(bool replacing)
{
    // A network file system may report a failed write only at close, so the
    // descriptor written through is closed before the rename; a copy of it keeps the
    // lock until the file has its name, so that no sweep takes it for abandoned.
    const int held = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (held >= 0 && ::close(std::exchange(fd_, held)) != 0)
        throwWriteError();
    const bool placed = replacing ? ::renameat(folder_, temporary_.c_str(), folder_, destination_.c_str()) == 0
                                  : renameWithoutReplacing();
    if (!placed)
        throwFileCannotCreate(target_);
}

bool AtomicFile::Impl::renameWithoutReplacing()
{
    if (::renameat2(folder_, temporary_.c_str(), folder_, destination_.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    // A file system without such renames (NFS): a second link takes the name, or fails
    // if the name is taken, and the temporary name goes.
    if (::linkat(folder_, temporary_.c_str(), folder_, destination_.c_str(), 0) == 0) {
        ::unlinkat(folder_, temporary_.c_str(), 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    return renameOverReservation();
}

// FAT and exFAT, through FUSE or not, have no links either. The name is reserved with
// a file that only this writer can have made (O_EXCL fails on any file there), and the
// finished file is renamed over that reservation, its own: nothing else is ever
// replaced, and the name never holds part of the output. The reservation names the
// temporary file, which stays locked until the rename: a reservation whose temporary
// file nobody holds was left by a writer killed outright, and the next join into the
// folder removes it before it looks at the name (removeAbandonedTemporaries).
bool AtomicFile::Impl::renameOverReservation()
{
    const int reservation =
        ::openat(folder_, destination_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (reservation < 0)
        return false;
    const std::string text = reservationOf(temporary_);
    struct stat ours{};
    bool known = true;
    try {
        tessera::writeAt(reservation, text.data(), text.size(), 0);
    } catch (const Exception&) {
        known = false;
    }
    known = known && ::fstat(reservation, &ours) == 0;
    // Closed before the rename: FUSE keeps a replaced file that is still open under a
    // hidden name of its own.
    ::close(reservation);
    const auto stillOurs = [&] {
        struct stat now{};
        return known && ::fstatat(folder_, destination_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
               sameFile(now, ours);
    };
    if (stillOurs() && ::renameat(folder_, temporary_.c_str(), folder_, destination_.c_str()) == 0)
        return true;
    // Not left behind on failure, where it can still be told for this writer's own.
    removeOwnReservation(handleOf(folder_), destination_, temporary_);
    return false;
}

// Built on the stack: while a temporary name is being made, this thread may take no
// lock that a thread stopped in a signal handler could hold (the handler waits for it).
bool AtomicFile::Impl::linkTo(const std::string& name)
{
    char self[32] = "/proc/self/fd/";
    const std::size_t start = std::strlen(self);
    *std::to_chars(self + start, self + sizeof self - 1, fd_).ptr = '\0';
    return ::linkat(AT_FDCWD, self, folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace tessera
