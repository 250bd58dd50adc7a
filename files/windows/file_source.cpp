#include "files/file_source.h"

#include <cwctype>
#include <map>
#include <mutex>

#include "bitmap/errors.h"
#include "files/windows/descriptors.h"

namespace tessera {
namespace {

// An input is opened for reading with no sharing: while another program holds the
// file open the open fails, and while Tessera reads it no other program can open it.
// A join may read the same file in several places at once (a name listed twice):
// those share this process's one open of it, since a second open would be refused
// by the first.
class OpenInputs {
public:
    // The process's handle on the file at `path`, opened or shared; its own copy for
    // the caller, closed with CloseHandle. INVALID_HANDLE_VALUE with the error set.
    HANDLE open(const std::wstring& path, std::wstring& key)
    {
        key = identityOf(path);
        std::lock_guard lock(mutex_);
        if (const auto held = open_.find(key); held != open_.end()) {
            HANDLE copy = INVALID_HANDLE_VALUE;
            if (!::DuplicateHandle(::GetCurrentProcess(), held->second.handle, ::GetCurrentProcess(), &copy, 0,
                                   FALSE, DUPLICATE_SAME_ACCESS))
                return INVALID_HANDLE_VALUE;
            ++held->second.users;
            return copy;
        }
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return file;
        HANDLE copy = INVALID_HANDLE_VALUE;
        if (!::DuplicateHandle(::GetCurrentProcess(), file, ::GetCurrentProcess(), &copy, 0, FALSE,
                               DUPLICATE_SAME_ACCESS)) {
            const DWORD error = ::GetLastError();
            ::CloseHandle(file);
            ::SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        open_.emplace(key, Held{file, 1});
        return copy;
    }

    void close(HANDLE copy, const std::wstring& key)
    {
        ::CloseHandle(copy);
        std::lock_guard lock(mutex_);
        const auto held = open_.find(key);
        if (held != open_.end() && --held->second.users == 0) {
            ::CloseHandle(held->second.handle);
            open_.erase(held);
        }
    }

private:
    struct Held {
        HANDLE handle;
        int users;
    };

    // One key for every spelling of a path (relative, other case, / for \): Windows
    // file names compare without case.
    static std::wstring identityOf(const std::wstring& path)
    {
        std::wstring full(::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
        const DWORD n = full.empty() ? 0 : ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()),
                                                               full.data(), nullptr);
        full.resize(n > 0 && n < full.size() ? n : 0);
        if (full.empty())
            full = path;
        for (auto& c : full)
            c = c == L'/' ? L'\\' : static_cast<wchar_t>(std::towupper(c));
        return full;
    }

    std::mutex mutex_;
    std::map<std::wstring, Held> open_;
};

OpenInputs& openInputs()
{
    static OpenInputs inputs;
    return inputs;
}

class FileSource final : public ByteSource {
public:
    FileSource(HANDLE file, std::wstring key, std::uint64_t size) : file_(file), key_(std::move(key)), size_(size) {}
    ~FileSource() override { openInputs().close(file_, key_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }

    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const override
    {
        return tessera::readAt(file_, out, count, offset);
    }

    // Opened with no sharing: while it is held no other program can write, rename or
    // remove the file, nor rename a folder above it.
    bool unchangedSinceOpened() const override { return true; }

private:
    HANDLE file_;
    std::wstring key_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> openFileSource(const std::string& path)
{
    const std::wstring name = systemPathOf(path);
    // A folder opens only with backup semantics: without them it is "access denied",
    // which would hide what it is.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail(Reason::FileCannotOpen, path, "Is a directory");
    std::wstring key;
    HANDLE file = openInputs().open(name, key);
    if (file == INVALID_HANDLE_VALUE)
        fail(Reason::FileCannotOpen, path, systemReasonOf(::GetLastError()));
    // Only files on disk are taken: a device, a pipe or a console is "cannot be opened".
    LARGE_INTEGER size{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
        openInputs().close(file, key);
        fail(Reason::FileCannotOpen, path, "Not a regular file");
    }
    try {
        return std::make_unique<FileSource>(file, std::move(key), static_cast<std::uint64_t>(size.QuadPart));
    } catch (...) {
        openInputs().close(file, key);
        throw;
    }
}

}  // namespace tessera
