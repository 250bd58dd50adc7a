#!/usr/bin/env bash
# Builds Tessera for 64-bit Windows on Debian, with Debian's packages only:
#   bash scripts/windows.sh            toolchain, libraries, Tessera, installer and zip
#   bash scripts/windows.sh toolchain  only the cross-built libraries (Qt, libimagequant,
#                                      GoogleTest), cached per machine
#   bash scripts/windows.sh test       the above, then the Windows tests under Wine
# Qt for Windows is built once per machine from Debian's own qt6-base source, the
# version of the build machine's qt6-base-dev (whose tools the cross build runs), into
# a cache keyed by that version and by the configuration below; its build tree is
# deleted after. Results go to build-win64/ (the build) and dist/ (what users get).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
mode=${1:-release}
# The machine may be shared: Qt alone takes at most six cores, at low priority.
jobs=${TESSERA_WIN64_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
triplet=x86_64-w64-mingw32
cache=${TESSERA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessera}/win64
toolchain=$root/cmake/mingw-w64-x86_64.cmake

log() { printf '== %s\n' "$*"; }

install_packages() {
  local packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
    wine wine64 nsis zip unzip xvfb xauth xdotool
    cmake ninja-build pkg-config dpkg-dev
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgtest-dev
  )
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # Other builds on the machine may run apt at the same time.
  "${sudo_cmd[@]}" flock /tmp/apt.lock apt-get update -q
  "${sudo_cmd[@]}" flock /tmp/apt.lock apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# apt-get source through an apt configuration of this script's own: a deb-src entry
# for the suites the system already uses, its own lists and caches, so the system's
# apt configuration and state stay untouched.
apt_source() {  # NAME=VERSION DEST [--download-only]
  local package=$1 dest=$2 conf=$cache/apt
  mkdir -p "$conf/lists/partial" "$conf/cache/archives/partial" "$conf/parts" "$dest"
  if [[ ! -e $conf/sources.list ]]; then
    # The sources of the archives the system already installs from, whatever mirror
    # it uses: its deb entries again as deb-src.
    if [[ -f /etc/apt/sources.list ]]; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$conf/sources.list.new"
    else
      : >"$conf/sources.list.new"
    fi
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
      [[ -f $f ]] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$conf/parts/$(basename "$f")"
    done
    mv "$conf/sources.list.new" "$conf/sources.list"
  fi
  local opts=(-o "Dir::Etc::SourceList=$conf/sources.list" -o "Dir::Etc::SourceParts=$conf/parts"
              -o "Dir::State::Lists=$conf/lists" -o "Dir::Cache=$conf/cache" -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" -q update >/dev/null
  (cd "$dest" && apt-get "${opts[@]}" -q source ${3:-} --only-source "$package" >/dev/null 2>&1)
}

host_version() { dpkg-query -W -f='${Version}' "$1"; }

qt_configure=(
  -release -shared -xplatform win32-g++
  -qt-host-path /usr
  -nomake examples -nomake tests
  -no-feature-tabletevent -no-feature-directwrite3
  -no-feature-androiddeployqt -no-feature-qmake
  -qt-freetype -qt-harfbuzz -qt-libpng -qt-zlib -qt-pcre -no-libjpeg
  -no-opengl -no-feature-vulkan -no-feature-dbus -no-feature-sql -no-feature-network
  -no-feature-printsupport -no-feature-concurrent -no-feature-xml
)
# The cache key: Qt's and the compiler's package versions and the configuration (the
# toolchain file's compilers are the compiler package's). Known only once the packages
# are in.
qt_cache_key() {
  qt_version=$(host_version qt6-base-dev)
  qt_key=$(printf '%s\n' "$qt_version" "$(host_version g++-mingw-w64-x86-64-posix)" \
    "${qt_configure[@]}" | sha256sum | cut -c1-12)
  qt_prefix=$cache/qt-${qt_version%%+*}-$qt_key
}

build_qt() {
  [[ -f $qt_prefix/.complete ]] && { log "Qt for Windows: cached in $qt_prefix"; return; }
  log "Qt ${qt_version} for Windows: building into $qt_prefix"
  local work=$cache/qt-build-$qt_key start=$SECONDS
  rm -rf "$work" "$qt_prefix"
  apt_source "qt6-base=$qt_version" "$work/src"
  local src
  src=$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -1)
  mkdir -p "$work/build"
  (cd "$work/build" &&
    "$src/configure" -prefix "$qt_prefix" "${qt_configure[@]}" -- \
      -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 ||
      { tail -50 configure.log; exit 1; }
    nice -n 10 cmake --build . --parallel "$jobs" >build.log 2>&1 || { tail -80 build.log; exit 1; }
    cmake --install . >install.log 2>&1 || { tail -30 install.log; exit 1; })
  rm -rf "$work"
  echo "$((SECONDS - start)) s" >"$qt_prefix/.complete"
  log "Qt for Windows: built in $((SECONDS - start)) s"
}

# libimagequant and GoogleTest: seconds to build, from the sources of the versions the
# Linux build uses, so both systems run the same code.
libs_cache_key() {
  libs_key=$(printf '%s\n' "$(host_version libimagequant-dev)" "$(host_version libgtest-dev)" \
    "$(host_version g++-mingw-w64-x86-64-posix)" "$(sha256sum <"$toolchain")" \
    "$(host_version libc6)" "$(cat "$root"/cmake/glibc-parts/* | sha256sum)" | sha256sum | cut -c1-12)
  libs_prefix=$cache/libs-$libs_key
}

build_libs() {
  [[ -f $libs_prefix/.complete ]] && { log "libimagequant, GoogleTest for Windows: cached"; return; }
  log "libimagequant and GoogleTest for Windows: building into $libs_prefix"
  local work=$cache/libs-build-$libs_key
  rm -rf "$work" "$libs_prefix"
  apt_source "libimagequant=$(host_version libimagequant-dev)" "$work/src"
  apt_source "glibc=$(host_version libc6)" "$work/glibc" --download-only
  local liq
  liq=$(find "$work/src" -maxdepth 1 -mindepth 1 -type d -name 'libimagequant-*' | head -1)
  mkdir -p "$libs_prefix/lib/pkgconfig" "$libs_prefix/include"
  # mingw-w64's pow and powf give other bits than glibc's on many inputs, and an
  # adaptive palette's gamma tables and colours come from them: libimagequant for
  # Windows gets glibc's own two functions, so a palette is the same on both systems.
  bash "$root/cmake/glibc-parts/build.sh" "$triplet-gcc-posix" "$work"/glibc/glibc_*.orig.tar.xz \
    "$libs_prefix/lib" 2>"$work/glibc-parts.log" || { cat "$work/glibc-parts.log"; exit 1; }
  # Debian's flags for it, less the hardening the Windows linker does not take: its
  # configure adds -O3 -msse -mfpmath=sse and OpenMP, as for the Linux library.
  (cd "$liq" &&
    ./configure --prefix="$libs_prefix" --with-openmp --enable-sse CC=$triplet-gcc-posix \
      CFLAGS="-g -O2 -include $root/cmake/glibc-parts/glibc-parts.h" >configure.log 2>&1 ||
      { cat configure.log; exit 1; }
    make -j"$jobs" static AR=$triplet-ar >make.log 2>&1 || { tail -40 make.log; exit 1; }
    cp libimagequant.a "$libs_prefix/lib/"
    cp libimagequant.h "$libs_prefix/include/"
    # OpenMP runs on libgomp, which the library's .pc file does not name.
    sed -e "s|@PREFIX@|$libs_prefix|; s|@VERSION@|$(cat version.txt)|" \
        -e 's|^Libs:.*|Libs: -L${libdir} -limagequant -lglibc-parts -fopenmp|' \
      imagequant.pc.in >"$libs_prefix/lib/pkgconfig/imagequant.pc")
  cmake -S /usr/src/googletest -B "$work/gtest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$libs_prefix" \
    -Dgtest_disable_pthreads=OFF >"$work/gtest.log" 2>&1 || { cat "$work/gtest.log"; exit 1; }
  cmake --build "$work/gtest" -j"$jobs" >>"$work/gtest.log" 2>&1 || { tail -40 "$work/gtest.log"; exit 1; }
  cmake --install "$work/gtest" >>"$work/gtest.log" 2>&1
  rm -rf "$work"
  touch "$libs_prefix/.complete"
}

version=$(sed -n 's/^project(Tessera VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
build_dir=$root/build-win64
dist=$root/dist
app=$dist/tessera-$version-win64

# Tessera itself: both programs and, for `test`, the suites that run under Wine.
build_tessera() {
  log "Tessera $version for Windows: $build_dir"
  # Configured afresh each time: the cache would keep library paths of an older key.
  rm -f "$build_dir/CMakeCache.txt"
  mkdir -p "$build_dir"
  PKG_CONFIG_LIBDIR=$libs_prefix/lib/pkgconfig cmake -S "$root" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_PREFIX_PATH="$qt_prefix;$libs_prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_BUILD_TYPE=Release -DTESSERA_TESTS="$1" >"$build_dir/configure-output.log" 2>&1 ||
    { tail -40 "$build_dir/configure-output.log"; exit 1; }
  cmake --build "$build_dir" -j"$jobs"
}

# The application folder users get, in the zip and from the installer: both programs,
# the Qt DLLs and plugins they use, the compiler's runtime, Qt's Japanese
# translations, and a qt.conf that points Qt at them.
make_app_folder() {
  log "Application folder: $app"
  rm -rf "$app"
  mkdir -p "$app/plugins/platforms" "$app/plugins/styles" "$app/translations"
  cp "$build_dir/app/tessera.exe" "$build_dir/cli/tessera-cli.exe" "$app/"
  cp "$qt_prefix"/bin/Qt6{Core,Gui,Widgets}.dll "$app/"
  cp "$qt_prefix/plugins/platforms/qwindows.dll" "$app/plugins/platforms/"
  cp "$qt_prefix/plugins/styles/qwindowsvistastyle.dll" "$app/plugins/styles/"
  local gcc_lib
  gcc_lib=$(dirname "$($triplet-g++-posix -print-file-name=libstdc++-6.dll)")
  cp "$gcc_lib"/libstdc++-6.dll "$gcc_lib"/libgcc_s_seh-1.dll "/usr/$triplet/lib/libwinpthread-1.dll" "$app/"
  cp /usr/share/qt6/translations/qtbase_ja.qm "$app/translations/"
  printf '[Paths]\r\nPlugins = plugins\r\nTranslations = translations\r\n' >"$app/qt.conf"
  sed 's/$/\r/' "$root/LICENSE" >"$app/LICENSE.txt"
  $triplet-strip "$app"/*.exe "$app"/*.dll "$app"/plugins/*/*.dll
  check_imports "$app"
}

# Every DLL a program or plugin of the folder imports is in the folder or Windows's own.
check_imports() {
  local folder=$1 file dll missing=0
  local system='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|imm32|winmm|ws2_32|uxtheme|dwmapi|version|netapi32|userenv|msvcrt|shlwapi|setupapi|wtsapi32|shcore|d3d9|d3d11|dxgi|dwrite|d2d1|authz|mpr|rpcrt4|comctl32|winspool\.drv|api-ms-.*)\.dll$'
  while IFS= read -r file; do
    while IFS= read -r dll; do
      [[ ${dll,,} =~ $system ]] && continue
      [[ -f $folder/$dll ]] && continue
      echo "check: $file needs $dll, which the folder lacks" >&2
      missing=1
    done < <($triplet-objdump -p "$file" | sed -n 's/^\tDLL Name: //p')
  done < <(find "$folder" -name '*.exe' -o -name '*.dll')
  ((missing == 0))
}

make_packages() {
  log "Portable zip and installer in $dist"
  rm -f "$dist/tessera-$version-win64.zip" "$dist/tessera-$version-win64-setup.exe"
  (cd "$dist" && zip -q -r -9 "tessera-$version-win64.zip" "$(basename "$app")")
  makensis -V2 -DVERSION="$version" -DAPP_FOLDER="$app" \
    -DOUTFILE="$dist/tessera-$version-win64-setup.exe" "$root/packaging/windows/tessera.nsi"
  ls -l "$dist/tessera-$version-win64.zip" "$dist/tessera-$version-win64-setup.exe"
}

case $mode in
  toolchain|release|test) ;;
  *) echo "usage: $0 [release|toolchain|test]" >&2; exit 2 ;;
esac

install_packages
qt_cache_key
libs_cache_key
build_libs
build_qt
[[ $mode == toolchain ]] && exit 0
if [[ $mode == test ]]; then
  build_tessera ON
else
  build_tessera OFF
fi
make_app_folder
make_packages
[[ $mode == test ]] && bash "$root/tests/windows/run.sh" "$build_dir" "$dist"
exit 0
