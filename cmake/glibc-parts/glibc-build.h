/* What the C library's build gives its maths sources and mingw-w64 lacks; included
   before each of them (-include). Symbol aliases and versions mean nothing in a
   static archive, so they expand to nothing. */
#ifndef TESSERA_GLIBC_BUILD_H
#define TESSERA_GLIBC_BUILD_H
#define attribute_hidden
#ifndef __glibc_likely
#define __glibc_likely(cond) __builtin_expect(!!(cond), 1)
#define __glibc_unlikely(cond) __builtin_expect(!!(cond), 0)
#endif
#define libm_alias_finite(from, to)
#define libm_alias_float(from, to)
#define libm_alias_double(from, to)
#define strong_alias(from, to)
#define hidden_def(name)
#define libc_hidden_def(name)
#include <stdint.h>
#include <string.h>
static inline int tessera_issignaling_float(float x)
{
    uint32_t i;
    memcpy(&i, &x, sizeof i);
    return 2 * (i ^ 0x00400000u) > 2u * 0x7fc00000u;
}
static inline int tessera_issignaling_double(double x)
{
    uint64_t i;
    memcpy(&i, &x, sizeof i);
    return 2 * (i ^ 0x0008000000000000u) > 2 * 0x7ff8000000000000u;
}
#undef issignaling
#define issignaling(x) _Generic((x), float: tessera_issignaling_float, default: tessera_issignaling_double)(x)
#endif
