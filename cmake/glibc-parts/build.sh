#!/usr/bin/env bash
# Builds libglibc-parts.a for libimagequant on Windows: the C library's pow and powf
# from Debian's glibc source, the version of the build machine's libc6, and a qsort
# that orders as glibc's (qsort.c).
#   build.sh CC GLIBC_SOURCE_TARBALL OUTPUT_DIR
# Only the few files these two functions need are taken from the tarball. Flags as the
# C library's build gives its maths: -O2, rounding-mode aware, no excess precision.
set -euo pipefail
cc=$1 tarball=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
top=$( (tar -tJf "$tarball" || true) | sed -n "1{s|/.*||;p;q}")
dbl=$top/sysdeps/ieee754/dbl-64 flt=$top/sysdeps/ieee754/flt-32
tar -xJf "$tarball" -C "$work" \
  "$dbl/e_pow.c" "$dbl/e_pow_log_data.c" "$dbl/e_exp_data.c" "$dbl/math_err.c" "$dbl/math_config.h" \
  "$flt/e_powf.c" "$flt/e_powf_log2_data.c" "$flt/e_exp2f_data.c" "$flt/math_errf.c" "$flt/math_config.h"
flags=(-O2 -std=gnu11 -frounding-math -fno-builtin -fexcess-precision=standard -I"$here" -include "$here/glibc-build.h")
compile() {  # SOURCE OBJECT EXTRA...
  local src=$1 obj=$2; shift 2
  "$cc" "${flags[@]}" -I"$(dirname "$work/$src")" "$@" -c "$work/$src" -o "$work/$obj"
}
compile "$dbl/e_pow.c" pow_sse2.o -D__pow=tessera_pow_sse2 -DSECTION=
compile "$dbl/e_pow.c" pow_fma.o -D__pow=tessera_pow_fma -DSECTION= -mfma -mavx2
compile "$dbl/e_pow.c" pow_fma4.o -D__pow=tessera_pow_fma4 -DSECTION= -mfma4
compile "$flt/e_powf.c" powf_sse2.o -D__powf=tessera_powf_sse2
compile "$flt/e_powf.c" powf_fma.o -D__powf=tessera_powf_fma -mfma -mavx2
for f in "$dbl/e_pow_log_data.c" "$dbl/e_exp_data.c" "$dbl/math_err.c" \
         "$flt/e_powf_log2_data.c" "$flt/e_exp2f_data.c" "$flt/math_errf.c"; do
  compile "$f" "$(basename "$(dirname "$f")")-$(basename "$f" .c).o"
done
"$cc" -O2 -c "$here/dispatch.c" -o "$work/dispatch.o"
"$cc" -O2 -c "$here/qsort.c" -o "$work/qsort.o"
mkdir -p "$out"
rm -f "$out/libglibc-parts.a"
"${cc%gcc*}ar" rcs "$out/libglibc-parts.a" "$work"/*.o
