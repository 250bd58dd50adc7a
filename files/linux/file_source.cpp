#include "files/file_source.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "bitmap/errors.h"
#include "files/linux/descriptors.h"

namespace tessera {
namespace {

// The system's own words for `errorNumber`, in English whatever the locale, so that a
// report reads the same on every machine and in every log.
std::string systemReasonOf(int errorNumber)
{
    if (const char* text = ::strerrordesc_np(errorNumber))
        return text;
    return "error " + std::to_string(errorNumber);
}

// fstat by the call made for a descriptor. The C library sends fstat through the call
// that takes a path (an empty one), which the kernel must then fetch and test; a join of
// thousands of small files asks each of them up to three times.
int statOfDescriptor(int fd, struct stat& st)
{
#if defined(SYS_fstat) && defined(__x86_64__)
    return static_cast<int>(::syscall(SYS_fstat, fd, &st));
#else
    return ::fstat(fd, &st);
#endif
}

bool sameTime(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class FileSource final : public ByteSource {
public:
    FileSource(int fd, const struct stat& opened)
        : fd_(fd), size_(static_cast<std::uint64_t>(opened.st_size)), opened_(opened)
    {
    }
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }

    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const override
    {
        return tessera::readAt(fd_, out, count, offset);
    }

    // Any change to the file itself changes its change time: a write (its modification
    // time and size too), and a rename over it or its removal (its links too). Asked of
    // the descriptor, not the name: looking the name up again for every input cost as
    // much as opening it.
    bool unchangedSinceOpened() const override
    {
        struct stat now {};
        return statOfDescriptor(fd_, now) == 0 && sameFile(now, opened_) && now.st_size == opened_.st_size &&
               now.st_nlink == opened_.st_nlink && sameTime(now.st_mtim, opened_.st_mtim) &&
               sameTime(now.st_ctim, opened_.st_ctim);
    }

private:
    int fd_;
    std::uint64_t size_;
    struct stat opened_;
};

}  // namespace

std::unique_ptr<ByteSource> openFileSource(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        fail(Reason::FileCannotOpen, path, systemReasonOf(errno));
    struct stat st {};
    if (statOfDescriptor(fd, st) != 0) {
        const int error = errno;
        ::close(fd);
        fail(Reason::FileCannotOpen, path, systemReasonOf(error));
    }
    // Only regular files are taken: a folder or a device is "cannot be opened".
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(Reason::FileCannotOpen, path, S_ISDIR(st.st_mode) ? systemReasonOf(EISDIR) : "Not a regular file");
    }
    try {
        return std::make_unique<FileSource>(fd, st);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

}  // namespace tessera
