/* floor.c - the physical floor of a BMP join: the least I/O + memcpy any joiner must do.
 *
 * usage: floor [--wrap N] [--depth D] [--yes] -o OUT IN...
 *   (the same argument shape as `tessera-cli join`, so run.sh calls both alike)
 *
 * Reads every input file fully into memory (one grid row of inputs at a time), copies
 * its pixel rows into a band of output rows, and writes a BMP of the output's exact byte
 * size (14 + 40-byte header, palette of 2^D zero entries for D <= 8, bottom-up rows).
 * No colour work: for D equal to the input depth (24 here) the result is a correct join;
 * for another D the first (tile width * D / 8) bytes of each input row are copied as they
 * are, which gives the right amount of memory traffic but not the right pixels.
 * Memory: one input buffer, reused, and one output band (a grid row of output rows), both
 * asked for as transparent huge pages: on this kind of machine first-touching a 4 KiB page
 * costs ~10 us, so touching fresh memory costs more than copying it.
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static void die(const char *what, const char *name) {
    fprintf(stderr, "floor: %s%s%s\n", what, name ? ": " : "", name ? name : "");
    exit(1);
}

static uint32_t le32(const unsigned char *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

static void put32(unsigned char *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

/* A buffer of at least n bytes in 2 MiB-aligned huge pages where the kernel has them. */
static unsigned char *big_alloc(size_t n) {
    const size_t huge = (size_t)2 << 20;
    n = (n + huge - 1) / huge * huge;
    unsigned char *p = aligned_alloc(huge, n);
    if (!p) die("out of memory", NULL);
    madvise(p, n, MADV_HUGEPAGE);
    return p;
}

/* Reads file `name` whole into *buf (grown as needed, kept for the next call). */
static unsigned char *slurp(const char *name, size_t *len, unsigned char **buf, size_t *cap) {
    int fd = open(name, O_RDONLY);
    if (fd < 0) die("cannot open", name);
    off_t size = lseek(fd, 0, SEEK_END);
    if (size < 54 || lseek(fd, 0, SEEK_SET) != 0) die("not a BMP", name);
    if ((size_t)size > *cap) {
        free(*buf);
        *buf = big_alloc((size_t)size);
        *cap = (size_t)size;
    }
    for (size_t got = 0; got < (size_t)size;) {
        ssize_t n = read(fd, *buf + got, (size_t)size - got);
        if (n <= 0) die("read failed", name);
        got += (size_t)n;
    }
    close(fd);
    *len = (size_t)size;
    return *buf;
}

static void write_all(int fd, const unsigned char *p, size_t n) {
    while (n) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) die("write failed", NULL);
        p += w;
        n -= (size_t)w;
    }
}

int main(int argc, char **argv) {
    long wrap = 0, depth = 0;
    const char *out = NULL;
    int first = 1;
    for (; first < argc && argv[first][0] == '-'; first++) {
        const char *a = argv[first];
        if (!strcmp(a, "--yes")) continue;
        if (first + 1 >= argc) die("missing value for", a);
        if (!strcmp(a, "--wrap")) wrap = atol(argv[++first]);
        else if (!strcmp(a, "--depth")) depth = atol(argv[++first]);
        else if (!strcmp(a, "-o")) out = argv[++first];
        else die("unknown option", a);
    }
    long count = argc - first;
    if (!out || count < 1) die("usage: floor [--wrap N] [--depth D] [--yes] -o OUT IN...", NULL);
    char **inputs = argv + first;

    /* The tile geometry comes from the first input; the others must match it. */
    size_t len, cap = 0;
    unsigned char *inbuf = NULL;
    unsigned char *img = slurp(inputs[0], &len, &inbuf, &cap);
    const long w = (int32_t)le32(img + 18), h0 = (int32_t)le32(img + 22);
    const long in_bpp = img[28] | img[29] << 8;
    const long h = h0 < 0 ? -h0 : h0;
    if (w <= 0 || h == 0 || in_bpp < 8) die("unsupported input", inputs[0]);
    if (!depth) depth = in_bpp;
    if (wrap <= 0 || wrap > count) wrap = count;
    const long cols = wrap, rows = (count + wrap - 1) / wrap;

    const size_t in_stride = (size_t)((w * in_bpp + 31) / 32) * 4;
    const size_t out_w = (size_t)(cols * w), out_h = (size_t)(rows * h);
    const size_t out_stride = (out_w * (size_t)depth + 31) / 32 * 4;
    const size_t tile_bytes = (size_t)(w * depth + 7) / 8;
    const size_t copy = tile_bytes < in_stride ? tile_bytes : in_stride;
    const size_t palette = depth <= 8 ? ((size_t)4 << depth) : 0;
    const size_t band_size = out_stride * (size_t)h;

    unsigned char header[54] = {'B', 'M'};
    put32(header + 2, (uint32_t)(54 + palette + out_stride * out_h));
    put32(header + 10, (uint32_t)(54 + palette));
    put32(header + 14, 40);
    put32(header + 18, (uint32_t)out_w);
    put32(header + 22, (uint32_t)out_h);
    header[26] = 1;
    header[28] = (unsigned char)depth;
    put32(header + 34, (uint32_t)(out_stride * out_h));
    put32(header + 38, 2835);
    put32(header + 42, 2835);

    int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) die("cannot create", out);
    write_all(fd, header, sizeof header);
    unsigned char *zeros = calloc(1, palette + 1);
    write_all(fd, zeros, palette);

    /* BMP rows run bottom-up, so the bottom grid row is written first. */
    unsigned char *band = big_alloc(band_size);
    for (long r = rows - 1; r >= 0; r--) {
        memset(band, 0, band_size);
        for (long c = 0; c < cols && r * cols + c < count; c++) {
            const char *name = inputs[r * cols + c];
            img = slurp(name, &len, &inbuf, &cap);
            if ((int32_t)le32(img + 18) != w || (int32_t)le32(img + 22) != h0 ||
                (img[28] | img[29] << 8) != in_bpp)
                die("input size or depth differs from the first", name);
            const unsigned char *pixels = img + le32(img + 10);
            if (pixels + in_stride * (size_t)h > img + len) die("truncated", name);
            const size_t at = (size_t)(c * w * depth / 8);
            for (long y = 0; y < h; y++) {  /* y counts file rows, bottom-up */
                const long src = h0 > 0 ? y : h - 1 - y;
                memcpy(band + (size_t)y * out_stride + at, pixels + (size_t)src * in_stride, copy);
            }
        }
        write_all(fd, band, band_size);
    }
    free(band);
    free(inbuf);
    free(zeros);
    if (close(fd) != 0) die("write failed", out);
    return 0;
}
