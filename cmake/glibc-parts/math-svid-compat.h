/* Nothing: see glibc-build.h. */
