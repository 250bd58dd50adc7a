#!/usr/bin/env bash
# Installs every Debian package the build, the tests and Tessera's own Debian package
# need; with --bench also the peers the benchmarks run (libvips, Netpbm). Safe to
# run again: only what is missing is installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libimagequant-dev  # adaptive palettes
  qt6-base-dev qt6-translations-l10n libxcb1-dev
  qt6-gtk-platformtheme  # what Debian recommends with Qt: the smoke run shows it stays out
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  fonts-ipafont-gothic xvfb xauth xdotool openbox mutter wmctrl x11-utils
  imagemagick python3 python3-pil python3-numpy
  hyperfine time strace
  bsdutils dosfstools exfatprogs ntfs-3g xfsprogs btrfs-progs e2fsprogs fuse3 exfat-fuse fusefat
  dpkg-dev file help2man lintian desktop-file-utils appstream man-db
)
[[ ${1:-} == --bench ]] && packages+=(libvips-tools netpbm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
