/* pow and powf for libimagequant on Windows, with the results the C library gives on
   Linux: its own code, built once plainly and once for processors with FMA and AVX2,
   and chosen by the processor as the C library chooses (FMA4 for processors that have
   it but not FMA). The gamma tables and output colours of an adaptive palette come from
   these two functions, so a palette is the same on both systems. */
#include "glibc-parts.h"

double tessera_pow_sse2(double, double);
double tessera_pow_fma(double, double);
double tessera_pow_fma4(double, double);
float tessera_powf_sse2(float, float);
float tessera_powf_fma(float, float);

static int hasFmaAvx2(void)
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
}

double tessera_pow(double x, double y)
{
    static double (*chosen)(double, double);
    if (!chosen) {
        __builtin_cpu_init();
        chosen = hasFmaAvx2() ? tessera_pow_fma
               : __builtin_cpu_supports("fma4") ? tessera_pow_fma4
                                                 : tessera_pow_sse2;
    }
    return chosen(x, y);
}

float tessera_powf(float x, float y)
{
    static float (*chosen)(float, float);
    if (!chosen)
        chosen = hasFmaAvx2() ? tessera_powf_fma : tessera_powf_sse2;
    return chosen(x, y);
}
