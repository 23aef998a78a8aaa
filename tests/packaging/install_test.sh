#!/bin/sh
# Installs the build into a scratch prefix and checks what lands there: both
# programs (runnable, with their version), the desktop entry naming the
# program and the icon, the icon itself (a 128×128 PNG), and a manual page
# for each program made from its --help.
#
# Usage: install_test.sh CMAKE BUILD_DIR VERSION
set -u
CMAKE=$1
BUILD=$2
VERSION=$3

fail() {
  echo "install test: FAIL: $*" >&2
  exit 1
}

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$CMAKE" --install "$BUILD" --prefix "$prefix" >"$prefix.log" 2>&1 || fail "cmake --install failed: $(cat "$prefix.log")"
rm -f "$prefix.log"

for program in smo smo-batch; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed as a program"
done
# The version needs no display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/smo" --version) || fail "the installed smo --version failed"
[ "$version" = "smo $VERSION" ] || fail "the installed smo says \"$version\", not \"smo $VERSION\""

desktop=$prefix/share/applications/smo.desktop
[ -f "$desktop" ] || fail "share/applications/smo.desktop is not installed"
grep -qx 'Exec=smo' "$desktop" || fail "the desktop entry does not start smo"
grep -qx 'Icon=smo' "$desktop" || fail "the desktop entry does not name the icon smo"

# A PNG starts with its signature; the IHDR chunk then holds the width and
# height as 32-bit big-endian numbers at bytes 16 to 23.
icon=$prefix/share/icons/hicolor/128x128/apps/smo.png
[ -f "$icon" ] || fail "the icon is not installed at share/icons/hicolor/128x128/apps/smo.png"
header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
[ "$header" = "89504e470d0a1a0a0000000d4948445200000080""00000080" ] || fail "the icon is no 128×128 PNG: $header"

for program in smo smo-batch; do
  page=$prefix/share/man/man1/$program.1
  [ -f "$page" ] || fail "share/man/man1/$program.1 is not installed"
  upper=$(echo "$program" | tr a-z A-Z)
  grep -q "^\.TH $upper \"1\"" "$page" || fail "$program.1 is no section 1 manual page of $program"
  grep -qF -- '\-\-help' "$page" || fail "$program.1 does not describe the options"
  grep -q "$VERSION" "$page" || fail "$program.1 does not give the version $VERSION"
done
echo "install test: bin/smo, bin/smo-batch, the desktop entry, the 128×128 icon and both manual pages are installed"
