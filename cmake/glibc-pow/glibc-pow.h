/* Included first in every libimagequant source on Windows (-include): its pow and
   powf become the Linux C library's (dispatch.c). */
#ifndef TESSERA_GLIBC_POW_H
#define TESSERA_GLIBC_POW_H
#include <math.h>
double tessera_pow(double x, double y);
float tessera_powf(float x, float y);
#define pow(x, y) tessera_pow(x, y)
#define powf(x, y) tessera_powf(x, y)
#endif
