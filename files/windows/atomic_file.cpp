#include "files/atomic_file.h"

#include <algorithm>
#include <string>
#include <utility>

#include "bitmap/errors.h"
#include "files/output_path.h"
#include "files/path_parts.h"
#include "files/pending_files.h"
#include "files/temporary_names.h"
#include "files/windows/descriptors.h"

namespace tessera {
namespace {

[[noreturn]] void throwWriteError()
{
    fail(Reason::WriteFailed);
}

void setEnd(HANDLE file, std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end))
        throwWriteError();
}

}  // namespace

// Windows has no unnamed files: the output is always written under a temporary name
// of its own in the target's folder, which carries the program's mark. The writer
// holds it open with every other program kept from writing it, and with a lock on
// all of its bytes from its creation until it has its name, so that a file its
// writer left (a kill from the task manager, a power cut) can be told and swept.
// Delete sharing is allowed so that the name can be given, and taken away on Ctrl+C,
// while the file is open. Renames that refuse to replace exist on every Windows file
// system, FAT included: no name is ever reserved.
struct AtomicFile::Impl {
    Impl(const std::string& target, Replace replace);
    ~Impl();

    void create();
    void reserve(std::uint64_t size);
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    void readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const;
    void commit();
    bool targetTaken() const;

    const std::string& target_;   // the owner's, as given, for messages
    std::wstring folder_;         // the target's folder, where the file is made
    std::wstring destination_;    // the name the commit gives, in folder_
    Replace replace_;
    HANDLE folderHandle_ = INVALID_HANDLE_VALUE;  // for the pending-file registry
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::string temporary_;       // the file's name in folder_ while it has one
    PendingFile pending_;
    std::uint64_t end_ = 0;       // end of the data written so far
};

AtomicFile::AtomicFile(std::string targetPath, Replace replace)
    : target_(std::move(targetPath)), impl_(std::make_unique<Impl>(target_, replace))
{
}

// Each file here looks at its folder itself: the folders hold nothing.
struct AtomicFile::Folders::Impl {};

AtomicFile::Folders::Folders() : impl_(std::make_unique<Impl>()) {}

AtomicFile::Folders::~Folders() = default;

// Every file here has a temporary name from the start, which a signal must find.
bool AtomicFile::Folders::gainFromThreads(const std::string&)
{
    return false;
}

AtomicFile::AtomicFile(std::string targetPath, Replace replace, Folders&) : AtomicFile(std::move(targetPath), replace)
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

AtomicFile::Impl::Impl(const std::string& target, Replace replace) : target_(target), replace_(replace)
{
    const std::string& given = target_;
    if (given.empty() || given.back() == '/' || given.back() == '\\')
        throwFileCannotCreate(given);
    const std::string destination = followLinks(given);
    const std::wstring path = systemPathOf(destination);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // Only a file is ever replaced, and never one marked read-only: a folder or a
    // device under this name is no file a bitmap may take the place of.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (replace == Replace::Never || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))))
        throwFileCannotCreate(given);
    folder_ = systemPathOf(folderOf(destination));
    const DWORD folderAttributes = ::GetFileAttributesW(folder_.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throwFileCannotCreate(given);
    destination_ = wideOf(nameOf(destination));
    folderHandle_ = ::CreateFileW(folder_.c_str(), FILE_LIST_DIRECTORY,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folderHandle_ == INVALID_HANDLE_VALUE)
        throwFileCannotCreate(given);
    try {
        create();
    } catch (...) {
        ::CloseHandle(folderHandle_);
        throw;
    }
}

AtomicFile::Impl::~Impl()
{
    if (file_ != INVALID_HANDLE_VALUE) {
        if (!temporary_.empty()) {
            // The very file written goes, whatever now has its name.
            FILE_DISPOSITION_INFO gone{TRUE};
            if (!::SetFileInformationByHandle(file_, FileDispositionInfo, &gone, sizeof gone)) {
                ::CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE));
                ::DeleteFileW((folder_ + L'\\' + wideOf(temporary_)).c_str());
            }
        }
        if (file_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(file_);
    }
    pending_.unnamed();
    ::CloseHandle(folderHandle_);
}

void AtomicFile::Impl::create()
{
    for (int attempt = 0; attempt < 16 && file_ == INVALID_HANDLE_VALUE; ++attempt) {
        const std::string name = temporaryName();
        // Registered before the file can exist, so that no Ctrl+C meets it unregistered.
        pending_.named(handleOf(folderHandle_), name);
        file_ = ::CreateFileW((folder_ + L'\\' + wideOf(name)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
        if (file_ != INVALID_HANDLE_VALUE) {
            pending_.created();
            temporary_ = name;
            break;
        }
        pending_.unnamed();
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    if (file_ == INVALID_HANDLE_VALUE)
        throwFileCannotCreate(target_);
    // A sweep in another join may hold the fresh file's lock for a moment: the file
    // then goes unlocked, and a sweep that finds it a minute unwritten takes it for
    // abandoned, as it would a writer's on another machine.
    lockWhole(file_);
}

void AtomicFile::Impl::reserve(std::uint64_t size)
{
    if (size == 0)
        return;
    // Space set aside without moving the file's end: a full disk shows now. A file
    // system that cannot (FAT on some drivers) finds it when the data is written.
    FILE_ALLOCATION_INFO allocation{};
    allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(file_, FileAllocationInfo, &allocation, sizeof allocation) &&
        ::GetLastError() == ERROR_DISK_FULL)
        throwWriteError();
}

void AtomicFile::Impl::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
{
    tessera::writeAt(file_, bytes.data(), bytes.size(), offset);
    end_ = std::max(end_, offset + bytes.size());
}

void AtomicFile::Impl::readAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const
{
    const std::size_t got = tessera::readAt(file_, bytes.data(), bytes.size(), offset);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), std::uint8_t{0});
}

void AtomicFile::Impl::commit()
{
    CommitSection section;
    setEnd(file_, end_);  // space reserved but never written goes
    // In place of an existing file the data reaches the device first, so that a power
    // cut leaves the old file or the new one; a new file skips that wait.
    bool replacing = targetTaken();
    if (replacing && !::FlushFileBuffers(file_))
        throwWriteError();
    // Checked again after the long wait, right before the name is given.
    if (!replacing && targetTaken()) {  // a file came meanwhile, one the user agreed to replace
        if (!::FlushFileBuffers(file_))
            throwWriteError();
        replacing = true;
    }
    // Without MOVEFILE_REPLACE_EXISTING the rename fails if a file took the name. In
    // place of a file, the rename fails rather than wait when another program holds
    // that file open without delete sharing: the old file stays as it was. Write-
    // through: the rename itself reaches the disk before the commit ends.
    const std::wstring from = folder_ + L'\\' + wideOf(temporary_);
    const std::wstring to = folder_ + L'\\' + destination_;
    if (!::MoveFileExW(from.c_str(), to.c_str(), replacing ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH : 0))
        throwFileCannotCreate(target_);
    pending_.unnamed();
    temporary_.clear();
    ::CloseHandle(std::exchange(file_, INVALID_HANDLE_VALUE));
    section.succeeded();
}

// Whether the commit takes the place of a file. EFCreateError when that is no file the
// commit may replace.
bool AtomicFile::Impl::targetTaken() const
{
    const DWORD attributes = ::GetFileAttributesW((folder_ + L'\\' + destination_).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (replace_ == Replace::Never || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        throwFileCannotCreate(target_);
    return true;
}

}  // namespace tessera
