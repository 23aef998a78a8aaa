#!/bin/sh
# Installs the build into a scratch prefix and checks what lands there: both
# programs (runnable, with their version), the desktop entry naming the
# program and the icon, the icon itself (the SVG drawing and a PNG at each
# size of the hicolor theme, its queue in whole pixels), and a manual page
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

# The icon: the scalable drawing, and a PNG at each size of the theme. A
# PNG starts with its signature; the IHDR chunk then holds the width and
# height as 32-bit big-endian numbers at bytes 16 to 23.
icons=$prefix/share/icons/hicolor
svg=$icons/scalable/apps/smo.svg
[ -f "$svg" ] || fail "the icon is not installed at share/icons/hicolor/scalable/apps/smo.svg"
grep -q '<svg[^>]*viewBox="0 0 32 32"' "$svg" || fail "scalable/apps/smo.svg is no square SVG drawing"
# Where ImageMagick is at hand, pixels of the drawing, on its 16-pixel grid
# (x y what r,g,b,alpha): at every size the waiting requests are whole yellow
# blocks with the buffer's blue between them, so the queue reads even at 16.
pixels="2 7 request 255,255,85,255
3 7 between 0,0,170,255
4 8 request 255,255,85,255
5 8 between 0,0,170,255
6 7 request 255,255,85,255
8 6 wall 255,255,255,255
4 5 rail 255,255,255,255
11 7 served 255,255,85,255
8 0 rim 85,85,255,255"
magick=
convert -version 2>/dev/null | grep -q ImageMagick && magick=yes
for size in 16 32 48 64 128 256; do
  icon=$icons/${size}x${size}/apps/smo.png
  [ -f "$icon" ] || fail "the icon is not installed at share/icons/hicolor/${size}x${size}/apps/smo.png"
  header=$(od -An -tx1 -N24 "$icon" | tr -d ' \n')
  side=$(printf '%08x' "$size")
  [ "$header" = "89504e470d0a1a0a0000000d49484452$side$side" ] || fail "the ${size}x${size} icon is no ${size}×${size} PNG: $header"
  [ -n "$magick" ] || continue
  scale=$((size / 16))
  echo "$pixels" | while read -r x y what expected; do
    px=$((x * scale + scale / 2))
    py=$((y * scale + scale / 2))
    got=$(convert "$icon" -format "%[fx:round(255*p{$px,$py}.r)],%[fx:round(255*p{$px,$py}.g)],%[fx:round(255*p{$px,$py}.b)],%[fx:round(255*p{$px,$py}.a)]" info:)
    [ "$got" = "$expected" ] || fail "the ${size}x${size} icon has $got at ($px,$py), the $what, not $expected"
  done || exit 1
  corner=$(convert "$icon" -format "%[fx:round(255*p{0,0}.a)]" info:)
  [ "$corner" -lt 32 ] || fail "the ${size}x${size} icon's corner is not transparent (alpha $corner)"
done
[ -n "$magick" ] || echo "install test: ImageMagick is not installed; the icons' pixels not checked"

for program in smo smo-batch; do
  page=$prefix/share/man/man1/$program.1
  [ -f "$page" ] || fail "share/man/man1/$program.1 is not installed"
  upper=$(echo "$program" | tr a-z A-Z)
  grep -q "^\.TH $upper \"1\"" "$page" || fail "$program.1 is no section 1 manual page of $program"
  grep -qF -- '\-\-help' "$page" || fail "$program.1 does not describe the options"
  grep -q "$VERSION" "$page" || fail "$program.1 does not give the version $VERSION"
done
# The pages' sections: the options in groups, the files and the examples.
sections() { grep -E '^\.S[HS] ' "$prefix/share/man/man1/$1.1" | tr '\n' '|'; }
expected_smo='.SH NAME|.SH SYNOPSIS|.SH DESCRIPTION|.SH OPTIONS|.SS "Keys:"|.SS "Notes:"|.SH FILES|.SH EXAMPLES|.SH "SEE ALSO"|'
[ "$(sections smo)" = "$expected_smo" ] || fail "smo.1 has the sections $(sections smo)"
expected_batch='.SH NAME|.SH SYNOPSIS|.SH DESCRIPTION|.SH OPTIONS|.SS "The sweep:"|.SS "The textbook model (with --model textbook):"|.SS "Model files:"|.SS "Replications:"|.SS "The design question (--solve):"|.SS "Output:"|.SS "Studies (with --study FILE; the other options do not go with it):"|.SS "Other:"|.SS "Notes:"|.SS "Exit status:"|.SH FILES|.SH EXAMPLES|.SH "SEE ALSO"|'
[ "$(sections smo-batch)" = "$expected_batch" ] || fail "smo-batch.1 has the sections $(sections smo-batch)"

# No sentence broken in two: set on lines wider than any paragraph, every
# paragraph of the help (an option's help, a note, a file) is one line.
if command -v groff >/dev/null 2>&1; then
  for program in smo smo-batch; do
    groff -man -Tascii -rLL=3000n "$prefix/share/man/man1/$program.1" 2>/dev/null | col -b | tr -s ' ' \
      >"$prefix/$program.txt"
  done
  while IFS='|' read -r program sentence; do
    grep -qF -- "$sentence" "$prefix/$program.txt" ||
      fail "$program.1 breaks the paragraph \"$sentence\""
  done <<'EOF'
smo|the model the sweeps run: program (the default: pending intervals are kept as drawn and dropped when the device goes idle) or textbook (the sources run on whatever the device does; every event happens at its own time)
smo|Enter starts its first realization and Esc stops it; after a realization any key goes on, and Esc, the N key (in any layout) or the Russian letter En stop the sweep
smo|text log in CP866, six lines appended per realization; on a UTF-8 terminal: iconv -f cp866 -t utf-8 fileout.dat
smo-batch|phase rates of sources 1, 2, 3; an arrival interval is --shape phases (default: 100,101,92)
smo-batch|With --clock, the time of day every realization seeds its random numbers from is fixed, so a run can be repeated bit for bit; without it the system clock is read.
smo-batch|With --show FILE, nothing runs: smo-batch writes results.csv (rate, P and M; the columns a results file does not hold left empty), run.json and the charts from a saved laststat.rez, and with --report the report of it.
smo-batch|one row per device rate: rate, P1..P3, M1..M3, relErrP1..3, relErrM1..3, arrivals1..3, refusals1..3, events, modelTime, "converged" or "capped", and the values left empty because the realization never recomputed them
smo-batch|stopped by SIGINT or SIGTERM: a sweep first writes results.csv and run.json of the realizations that finished, replications summary.csv of those that finished (run.json says where it stopped); a second signal ends at once; every file is whole or absent, never cut
smo-batch|$ smo-batch --model textbook --order fifo --exact --to 100 --step 10 --report
EOF
else
  echo "install test: groff is not installed; the manual pages' paragraphs not checked"
fi
echo "install test: bin/smo, bin/smo-batch, the desktop entry, the icon at 16 to 256 px and scalable, and both manual pages are installed"
