#include "files/file_source.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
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

class FileSource final : public ByteSource {
public:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~FileSource() override { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t size() const override { return size_; }

    std::size_t readAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const override
    {
        return tessera::readAt(fd_, out, count, offset);
    }

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> openFileSource(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        fail(Reason::FileCannotOpen, path, systemReasonOf(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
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
        return std::make_unique<FileSource>(fd, static_cast<std::uint64_t>(st.st_size));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

}  // namespace tessera
