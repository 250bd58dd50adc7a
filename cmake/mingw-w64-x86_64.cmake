# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the posix-thread compilers,
# which std::thread needs). Programs built here run under Wine, which is how the tests
# and gtest_discover_tests reach them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TESSERA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSERA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSERA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSERA_MINGW_TRIPLET}-windres)

# The cross-built libraries (Qt, libimagequant, GoogleTest) live under prefixes of the
# build script's own, given as CMAKE_PREFIX_PATH; nothing from the build machine's
# /usr may leak into a Windows program.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TESSERA_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TESSERA_WINE NAMES wine wine64)
if(TESSERA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TESSERA_WINE})
endif()

# OpenMP (libimagequant's) linked in, not as libgomp-1.dll: the command line and the
# tests are single files that run anywhere, and the window's folder needs one DLL less.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgomp.a
  OUTPUT_VARIABLE TESSERA_STATIC_GOMP OUTPUT_STRIP_TRAILING_WHITESPACE)
if(TESSERA_STATIC_GOMP AND EXISTS "${TESSERA_STATIC_GOMP}")
  set(OpenMP_gomp_LIBRARY "${TESSERA_STATIC_GOMP}" CACHE FILEPATH "libgomp, linked statically")
endif()
