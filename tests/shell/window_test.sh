#!/bin/sh
# End-to-end test of the real program in a real window: starts a virtual X
# display, runs smo in it, drives it with xdotool and checks screenshots of
# the main menu bar, the window's title (as the desktop reads it, UTF-8 in
# _NET_WM_NAME) and scale; types in the Russian keyboard layout where the X
# server allows it; then chooses "Выход" and checks the exit status.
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

# ---- In a window -----------------------------------------------------------
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "window test: Xvfb is not installed; skipped"
  exit $SKIP
fi
command -v xdotool >/dev/null 2>&1 || fail "xdotool is not installed"
command -v import >/dev/null 2>&1 || fail "import (imagemagick) is not installed"
command -v xprop >/dev/null 2>&1 || fail "xprop (x11-utils) is not installed"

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
# desktop has room for the window at 3×, not at 4×. SMO_XVFB_ARGUMENTS adds
# arguments of the X server's (the sanitizer build turns GLX off with them).
# shellcheck disable=SC2086
Xvfb -displayfd 3 -screen 0 2000x1500x24 -nolisten tcp -noreset ${SMO_XVFB_ARGUMENTS:-} 3>"$work/display" >"$work/xvfb.log" 2>&1 &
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
# SDL finds the X server by itself, as on a desktop.
unset SDL_VIDEODRIVER
echo "window test: Xvfb on $DISPLAY"

# The program runs in a folder of its own, where it may find and leave files,
# in a UTF-8 locale as a desktop session starts it.
mkdir "$work/run"
(cd "$work/run" && exec env -u LC_ALL -u LC_CTYPE LANG=C.UTF-8 "$SMO" </dev/null >"$work/smo.out" 2>"$work/smo.err") &
smo_pid=$!

window=
tries=0
while [ -z "$window" ]; do
  tries=$((tries + 1))
  [ $tries -le 100 ] || fail "no window of smo appeared; stderr: $(cat "$work/smo.err")"
  kill -0 "$smo_pid" 2>/dev/null || fail "smo ended before its window appeared; stderr: $(cat "$work/smo.err")"
  window=$(xdotool search --onlyvisible --pid "$smo_pid" 2>/dev/null | head -n 1)
  [ -n "$window" ] || sleep 0.1
done
expected_title="smo — моделирование системы массового обслуживания с отказами"
title=$(xdotool getwindowname "$window")
[ "$title" = "$expected_title" ] || fail "the window's title is \"$title\""
# A desktop shows _NET_WM_NAME, which must hold the title as UTF-8 (xprop
# prints it as is in a UTF-8 locale); checked again after full screen.
expect_net_title() {
  net_title=$(LC_ALL=C.UTF-8 xprop -id "$window" _NET_WM_NAME)
  [ "$net_title" = "_NET_WM_NAME(UTF8_STRING) = \"$expected_title\"" ] ||
    fail "the window's _NET_WM_NAME is not the title in UTF-8 $1: $net_title"
}
expect_net_title "at start"
echo "window test: window $window, \"$title\""
xdotool mousemove --window "$window" 20 200
xdotool windowfocus "$window"

# Takes screenshots until the probe finds what it is asked for (see
# window_probe.cpp), for some 10 seconds.
expect_screen() {  # expect_screen NAME PROBE-ARGUMENTS...
  name=$1
  shift
  tries=0
  while :; do
    tries=$((tries + 1))
    import -window "$window" -depth 8 "$work/shot.ppm" 2>"$work/import.err"
    if "$PROBE" "$work/shot.ppm" "$@" >"$work/probe.out"; then
      cat "$work/probe.out"
      return 0
    fi
    if [ $tries -gt 50 ]; then
      cat "$work/probe.out" "$work/import.err" >&2
      if [ -n "${SMO_TEST_OUTPUT:-}" ]; then
        mkdir -p "$SMO_TEST_OUTPUT" && cp "$work/shot.ppm" "$SMO_TEST_OUTPUT/window_test-$name.ppm"
      fi
      fail "the screen does not show $name"
    fi
    kill -0 "$smo_pid" 2>/dev/null || fail "smo ended; stderr: $(cat "$work/smo.err")"
    sleep 0.2
  done
}

# The menu with item $1 highlighted, at 3×.
expect_menu() {
  expect_screen "menu-item$1" menu "$1" 3
}

key() {
  xdotool key --delay 50 "$@" || fail "xdotool could not send $*"
}

expect_menu 1
key Right
expect_menu 2
# Alt+Enter and F11 switch the window to full screen and back; neither is
# a key for the program. (With no window manager on the virtual display the
# window keeps its size, so only that is checked.)
for toggle in alt+Return F11; do
  key $toggle
  sleep 0.5
  key $toggle
  sleep 0.5
  kill -0 "$smo_pid" 2>/dev/null || fail "smo ended after $toggle"
  expect_menu 2
done
key Left
expect_menu 1
expect_net_title "after full screen"

# ---- The Russian keyboard layout -------------------------------------------
# xdotool types a Cyrillic letter on its own key once the layout has it.
if setxkbmap -display "$DISPLAY" ru 2>"$work/setxkbmap.err" &&
  setxkbmap -display "$DISPLAY" -query | grep -q '^layout: *ru$'; then
  # In the field editor ю, on the key of the Latin point, types the point.
  key Return                  # "Ввод параметров": the list, on row 1
  key Return                  # the field of row 1, "  100.00"
  key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
  key 5 Cyrillic_yu 2 5
  expect_screen "field-5.25" text 171 80 14 1 "5.25"
  key Escape                  # leaves parameter entry without storing
  expect_menu 1
  # At the question after a realization т, on the N key, stops the sweep:
  # the early exit, then the menu again, and no results file.
  key Right
  expect_menu 2
  key Return                  # "Начать моделирование"
  key Return                  # starts the first realization
  expect_screen "question" text 175 3 15 0 "Одна реализация завершена. Продолжать ?"
  key Cyrillic_te
  expect_screen "early-exit" text 150 3 4 0 "Досрочный выход: моделирование не завершено !"
  expect_menu 1
  [ ! -e "$work/run/laststat.rez" ] || fail "a stopped sweep left laststat.rez"
  echo "window test: the Russian layout: ю types the point, т stops the sweep"
  rm -f "$work/run/fileout.dat"  # the log of the realizations run, if any
else
  echo "window test: this X server has no Russian layout ($(cat "$work/setxkbmap.err")); typing in it not tested"
fi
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
