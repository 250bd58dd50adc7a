#!/usr/bin/env bash
# Checks the Debian package the way Debian would and a user will meet it: lintian
# reports no errors, the desktop entry and the AppStream metadata validate, the
# changelog names the package's version, the dependencies hold the Japanese font and
# Qt; unpacked into a scratch root, every file is in its place, the manual pages
# render and give each Japanese label's meaning in English, tessera-cli runs and
# the window starts.
#   bash tests/package/check.sh PACKAGE.deb
set -euo pipefail

deb=$(realpath "${1:?usage: check.sh PACKAGE.deb}")
fail() { echo "package: $*" >&2; exit 1; }
field() { dpkg-deb --field "$deb" "$1"; }

root=$(mktemp -d)
window=
trap '[[ -z $window ]] || kill "$window" 2>/dev/null; rm -rf "$root"' EXIT

echo "-- lintian"
lintian --fail-on error "$deb"

version=$(field Version)
[[ $(basename "$deb") == "tessera_${version}_amd64.deb" ]] || fail "named $(basename "$deb"), not tessera_${version}_amd64.deb"
depends=$(field Depends)
for needed in fonts-ipafont-gothic libqt6widgets6 libqt6gui6 libc6; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done

dpkg-deb -x "$deb" "$root"
expected=(
  usr/bin/tessera
  usr/bin/tessera-cli
  usr/share/applications/tessera.desktop
  usr/share/metainfo/org.example.Tessera.metainfo.xml
  usr/share/man/man1/tessera.1.gz
  usr/share/man/man1/tessera-cli.1.gz
  usr/share/doc/tessera/copyright
  usr/share/doc/tessera/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/tessera.png")
done
for file in "${expected[@]}"; do
  [[ -f $root/$file ]] || fail "no /$file in the package"
done
listed=$(cd "$root" && find . -type f | sed 's|^\./||' | sort)
[[ $listed == "$(printf '%s\n' "${expected[@]}" | sort)" ]] ||
  fail "the package holds other files than expected: $(comm -3 <(echo "$listed") <(printf '%s\n' "${expected[@]}" | sort) | tr '\n' ' ')"

echo "-- desktop entry and AppStream metadata"
desktop-file-validate "$root/usr/share/applications/tessera.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.Tessera.metainfo.xml"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.example.Tessera.metainfo.xml" ||
  fail "the metadata has no release $version"
zcat "$root/usr/share/doc/tessera/changelog.gz" | head -1 | grep -q "^tessera ($version) " ||
  fail "the changelog's first entry is not version $version"

echo "-- icons"
for size in 16 22 24 32 48 64 128 256; do
  [[ $(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/tessera.png") == "${size}x${size}" ]] ||
    fail "the ${size}x${size} icon has another size"
done

echo "-- manual pages"
for page in tessera tessera-cli; do
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$page.1.gz" 2>"$root/man-warnings")
  [[ ! -s $root/man-warnings ]] || fail "$page(1) renders with warnings: $(cat "$root/man-warnings")"
  grep -q "^NAME" <<<"$text" || fail "$page(1) has no NAME section"
done
LC_ALL=C.UTF-8 man -l "$root/usr/share/man/man1/tessera-cli.1.gz" | grep -q -- "--files-from LIST" ||
  fail "tessera-cli(1) does not explain --files-from"
# Read where Japanese cannot be shown, a page must still say what each label
# means: every Japanese text is followed by its meaning in parentheses. Texts
# close together are one label, as "折り返しを [N] にする" and "ﾌｧｲﾙ \fIpath\fP は開けません".
cat >"$root/unexplained.py" <<'PY'
import re, sys
text = "\n".join(l for l in sys.stdin.read().splitlines() if not l.startswith(".\\\""))
label = re.compile(r"[^\x00-\x7f]+(?:[^(\x80-\U0010ffff]{1,14}[^\x00-\x7f]+)*")
for m in label.finditer(text):
    if not re.match(r"[^(\x80-\U0010ffff]{0,12}\(\w", text[m.end():]):
        print(m.group(0))
PY
for page in tessera tessera-cli; do
  unexplained=$(zcat "$root/usr/share/man/man1/$page.1.gz" | /usr/bin/python3 "$root/unexplained.py")
  [[ -z $unexplained ]] || fail "$page(1) gives no meaning in English for: $unexplained"
done

echo "-- the programs from the package"
"$root/usr/bin/tessera-cli" --version | grep -qx "tessera-cli $version" || fail "tessera-cli --version is not $version"
mkdir -m 700 "$root/runtime"
XDG_RUNTIME_DIR=$root/runtime QT_QPA_PLATFORM=offscreen "$root/usr/bin/tessera" & window=$!
sleep 3
kill -0 "$window" 2>/dev/null || fail "the window did not stay up"
echo "package: $(basename "$deb") passed"
