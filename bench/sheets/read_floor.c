// The floor under a join of many small files: each file named in LIST (one path a line)
// is opened, looked at (fstat), read whole in one call and closed, and then OUT gets
// BYTES bytes written in pieces of 64 KiB, with nothing else done: no header parsed, no
// pixel placed. What this takes, no join of those files can beat on that file system.
//
// usage: read_floor LIST OUT BYTES
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: read_floor LIST OUT BYTES\n");
        return 2;
    }
    FILE* list = fopen(argv[1], "r");
    static char line[4096], data[1 << 16];
    if (!list)
        return 1;
    while (fgets(line, sizeof line, list)) {
        line[strcspn(line, "\n")] = 0;
        const int fd = open(line, O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || pread(fd, data, sizeof data, 0) < 0)
            return 1;
        close(fd);
    }
    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return 1;
    memset(data, 0, sizeof data);
    for (long done = 0, total = atol(argv[3]); done < total; done += sizeof data) {
        const size_t n = total - done < (long)sizeof data ? (size_t)(total - done) : sizeof data;
        if (pwrite(out, data, n, done) != (ssize_t)n)
            return 1;
    }
    return close(out) != 0;
}
