/* Included first in every libimagequant source on Windows (-include): the C library
   functions whose results shape a palette give the Linux C library's results there:
   pow and powf are glibc's own code (dispatch.c), qsort sorts as glibc's (qsort.c). */
#ifndef TESSERA_GLIBC_PARTS_H
#define TESSERA_GLIBC_PARTS_H
#include <math.h>
#include <stdlib.h>
double tessera_pow(double x, double y);
float tessera_powf(float x, float y);
void tessera_qsort(void *base, size_t n, size_t size, int (*compare)(const void *, const void *));
#define pow(x, y) tessera_pow(x, y)
#define powf(x, y) tessera_powf(x, y)
#define qsort(base, n, size, compare) tessera_qsort(base, n, size, compare)
#endif
