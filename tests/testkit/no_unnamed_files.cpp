// Preloaded into a test process (LD_PRELOAD), this makes the file system look like
// one without unnamed temporary files or no-replace renames, as FAT and NFS are:
// O_TMPFILE is answered with EOPNOTSUPP, renameat2 with flags with EINVAL. All else
// goes straight to the system.
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int openAt(int folder, const char* path, int flags, va_list rest)
{
    const bool hasMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = hasMode ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_openat, folder, path, flags, mode));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = openAt(AT_FDCWD, path, flags, rest);
    va_end(rest);
    return fd;
}

int openat(int folder, const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int fd = openAt(folder, path, flags, rest);
    va_end(rest);
    return fd;
}

// The same functions under their large-file names.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));

int renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath, unsigned flags)
{
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, oldFolder, oldPath, newFolder, newPath, flags));
}

}  // extern "C"
