#!/bin/sh
# End-to-end test of the real program in a real window: starts a virtual X
# display, runs smo in it, drives it with xdotool and checks screenshots of
# the main menu bar; then chooses "Выход" and checks the exit status. Also
# checks that smo without a display says so on one line and exits with 1.
#
# Usage: window_test.sh SMO WINDOW_PROBE
# Exits 77 (skipped) when Xvfb is not installed.
set -u

SMO=$1
PROBE=$2
SKIP=77

fail() {
  echo "window test: FAIL: $*" >&2
  exit 1
}

# ---- Without a display: one line on stderr, exit status 1 ---------------
nodisplay_err=$(mktemp)
env -u WAYLAND_DISPLAY DISPLAY=:no-such-display SDL_VIDEODRIVER=x11 "$SMO" </dev/null >/dev/null 2>"$nodisplay_err"
status=$?
lines=$(wc -l <"$nodisplay_err")
message=$(cat "$nodisplay_err")
rm -f "$nodisplay_err"
[ "$status" -eq 1 ] || fail "without a display smo exited with $status, not 1"
[ "$lines" -eq 1 ] || fail "without a display smo wrote $lines lines to stderr, not 1: $message"
echo "window test: without a display: status 1, \"$message\""

# ---- In a window -----------------------------------------------------------
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "window test: Xvfb is not installed; skipped"
  exit $SKIP
fi
command -v xdotool >/dev/null 2>&1 || fail "xdotool is not installed"
command -v import >/dev/null 2>&1 || fail "import (imagemagick) is not installed"

work=$(mktemp -d)
xvfb_pid=
smo_pid=
cleanup() {
  [ -n "$smo_pid" ] && kill "$smo_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Xvfb picks a free display itself and writes its number to fd 3. The
# desktop has room for the window at 2×.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
tries=0
while [ ! -s "$work/display" ]; do
  tries=$((tries + 1))
  [ $tries -le 100 ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb ended: $(cat "$work/xvfb.log")"
  sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11
echo "window test: Xvfb on $DISPLAY"

# The program runs in a folder of its own, where it may find and leave files.
mkdir "$work/run"
(cd "$work/run" && exec "$SMO" </dev/null >"$work/smo.out" 2>"$work/smo.err") &
smo_pid=$!

window=
tries=0
while [ -z "$window" ]; do
  tries=$((tries + 1))
  [ $tries -le 100 ] || fail "no window of smo appeared; stderr: $(cat "$work/smo.err")"
  kill -0 "$smo_pid" 2>/dev/null || fail "smo ended before its window appeared; stderr: $(cat "$work/smo.err")"
  window=$(xdotool search --onlyvisible --name '^smo$' 2>/dev/null | head -n 1)
  [ -n "$window" ] || sleep 0.1
done
echo "window test: window $window"
xdotool mousemove --window "$window" 20 200
xdotool windowfocus "$window"

# Takes screenshots until the menu shows item $1 highlighted at 2×.
expect_menu() {
  tries=0
  while :; do
    tries=$((tries + 1))
    import -window "$window" -depth 8 "$work/shot.ppm" 2>"$work/import.err"
    if "$PROBE" "$work/shot.ppm" menu "$1" 2 >"$work/probe.out"; then
      cat "$work/probe.out"
      return 0
    fi
    if [ $tries -gt 50 ]; then
      cat "$work/probe.out" "$work/import.err" >&2
      if [ -n "${SMO_TEST_OUTPUT:-}" ]; then
        mkdir -p "$SMO_TEST_OUTPUT" && cp "$work/shot.ppm" "$SMO_TEST_OUTPUT/window_test-item$1.ppm"
      fi
      fail "the menu does not show item $1 highlighted"
    fi
    kill -0 "$smo_pid" 2>/dev/null || fail "smo ended; stderr: $(cat "$work/smo.err")"
    sleep 0.2
  done
}

key() {
  xdotool key --delay 50 "$@" || fail "xdotool could not send $*"
}

expect_menu 1
key Right
expect_menu 2
# Alt+Enter switches the window to full screen and back; it is no Enter.
key alt+Return
sleep 0.5
key alt+Return
sleep 0.5
kill -0 "$smo_pid" 2>/dev/null || fail "smo ended after Alt+Enter"
expect_menu 2
key Left
expect_menu 1
# "Выход": one step left of the first item.
key Left
expect_menu 4
key Return

tries=0
while kill -0 "$smo_pid" 2>/dev/null; do
  tries=$((tries + 1))
  [ $tries -le 100 ] || fail "smo did not end after \"Выход\""
  sleep 0.1
done
wait "$smo_pid"
status=$?
smo_pid=
[ "$status" -eq 0 ] || fail "smo ended with status $status after \"Выход\"; stderr: $(cat "$work/smo.err")"
[ -z "$(ls -A "$work/run")" ] || fail "smo left files behind: $(ls -A "$work/run")"
echo "window test: \"Выход\" ended smo with status 0"
exit 0
