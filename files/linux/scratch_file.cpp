#include "files/scratch_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "bitmap/errors.h"
#include "files/linux/descriptors.h"

namespace tessera {
namespace {

std::string temporaryFolder()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// O_TMPFILE where the file system has it, otherwise a named file removed at once.
int openUnnamedFile()
{
    const std::string dir = temporaryFolder();
#ifdef O_TMPFILE
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    std::string name = dir + "/tessera-scratch-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

}  // namespace

ScratchFile::ScratchFile(std::uint64_t size) : file_(handleOf(openUnnamedFile()))
{
    // A file extended without writing reads as zeros, and takes no space until written.
    if (!file_.open() || ::ftruncate(descriptorOf(file_), static_cast<off_t>(size)) != 0) {
        if (file_.open())
            ::close(descriptorOf(file_));
        fail(Reason::WriteFailed);
    }
}

ScratchFile::~ScratchFile()
{
    ::close(descriptorOf(file_));
}

void ScratchFile::read(std::uint64_t at, void* out, std::size_t bytes) const
{
    if (readAt(descriptorOf(file_), out, bytes, at) < bytes)
        fail(Reason::ReadFailed);
}

void ScratchFile::write(std::uint64_t at, const void* in, std::size_t bytes)
{
    writeAt(descriptorOf(file_), in, bytes, at);
}

}  // namespace tessera
