// The floor under a split into many files: FOLDER gets COUNT files of BYTES bytes each,
// every one made unnamed (O_TMPFILE), written in one call and linked to its name, as a
// split's tiles are made, with nothing else done. What this takes, no split can beat on
// that file system. With THREADS above 1, that many threads share the files, each
// taking the next number not yet taken: whether making files in one folder scales over
// threads there.
//
// usage: create_floor FOLDER COUNT BYTES [THREADS]
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <threads.h>
#include <unistd.h>

static int folder, count;
static size_t bytes;
static char* data;
static atomic_int next, failed;

static int make(void* unused)
{
    (void)unused;
    for (int i; (i = atomic_fetch_add(&next, 1)) < count;) {
        char name[32], link[64];
        snprintf(name, sizeof name, "t%06d.bmp", i);
        const int fd = openat(folder, ".", O_TMPFILE | O_RDWR, 0666);
        if (fd < 0 || pwrite(fd, data, bytes, 0) != (ssize_t)bytes) {
            atomic_store(&failed, 1);
            return 1;
        }
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        if (linkat(AT_FDCWD, link, folder, name, AT_SYMLINK_FOLLOW) != 0) {
            atomic_store(&failed, 1);
            return 1;
        }
        close(fd);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: create_floor FOLDER COUNT BYTES [THREADS]\n");
        return 2;
    }
    count = atoi(argv[2]);
    bytes = (size_t)atol(argv[3]);
    const int threads = argc == 5 ? atoi(argv[4]) : 1;
    data = calloc(bytes, 1);
    folder = open(argv[1], O_RDONLY | O_DIRECTORY);
    if (!data || folder < 0 || threads < 1 || threads > 64)
        return 1;
    thrd_t helpers[64];
    for (int t = 1; t < threads; ++t)
        if (thrd_create(&helpers[t], make, NULL) != thrd_success)
            return 1;
    make(NULL);
    for (int t = 1; t < threads; ++t)
        thrd_join(helpers[t], NULL);
    return atomic_load(&failed);
}
