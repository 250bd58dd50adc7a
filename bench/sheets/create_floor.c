// The floor under a split into many files: FOLDER gets COUNT files of BYTES bytes each,
// every one made unnamed (O_TMPFILE), written in one call and linked to its name, as a
// split's tiles are made, with nothing else done. What this takes, no split can beat on
// that file system.
//
// usage: create_floor FOLDER COUNT BYTES
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: create_floor FOLDER COUNT BYTES\n");
        return 2;
    }
    const int count = atoi(argv[2]);
    const size_t bytes = (size_t)atol(argv[3]);
    char* data = calloc(bytes, 1);
    const int folder = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (!data || folder < 0)
        return 1;
    for (int i = 0; i < count; ++i) {
        char name[32], link[64];
        snprintf(name, sizeof name, "t%06d.bmp", i);
        const int fd = openat(folder, ".", O_TMPFILE | O_RDWR, 0666);
        if (fd < 0 || pwrite(fd, data, bytes, 0) != (ssize_t)bytes)
            return 1;
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        if (linkat(AT_FDCWD, link, folder, name, AT_SYMLINK_FOLLOW) != 0)
            return 1;
        close(fd);
    }
    return 0;
}
