/* qsort for libimagequant on Windows, ordering as glibc's does. libimagequant sorts
   its palette with a comparison that never answers "equal" (ties answer "after"),
   so the order it gets depends on the sorting algorithm, not only on the keys:
   msvcrt's quicksort and glibc's merge sort order ties differently, and the 8-bit
   tables came out in another order. This is glibc's algorithm: a top-down merge
   sort that halves at n / 2 and takes from the left run while the comparison
   answers at most 0. (glibc falls back to a quicksort only where the array exceeds
   a quarter of the machine's memory or no buffer can be had, which libimagequant's
   palettes and trees never come near.) */
#include <stdlib.h>
#include <string.h>

#include "glibc-parts.h"

static void mergeSort(char *base, size_t n, size_t size, int (*compare)(const void *, const void *), char *buffer)
{
    if (n <= 1)
        return;
    size_t n1 = n / 2, n2 = n - n1;
    char *b1 = base, *b2 = base + n1 * size;
    mergeSort(b1, n1, size, compare, buffer);
    mergeSort(b2, n2, size, compare, buffer);
    char *out = buffer;
    while (n1 > 0 && n2 > 0) {
        if (compare(b1, b2) <= 0) {
            memcpy(out, b1, size);
            b1 += size;
            --n1;
        } else {
            memcpy(out, b2, size);
            b2 += size;
            --n2;
        }
        out += size;
    }
    if (n1 > 0)
        memcpy(out, b1, n1 * size);
    memcpy(base, buffer, (n - n2) * size);
}

void tessera_qsort(void *base, size_t n, size_t size, int (*compare)(const void *, const void *))
{
    if (n <= 1 || size == 0)
        return;
    char *buffer = malloc(n * size);
    if (!buffer)
        abort();  /* libimagequant's own buffers are larger than this one */
    mergeSort(base, n, size, compare, buffer);
    free(buffer);
}
