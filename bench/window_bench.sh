#!/usr/bin/env bash
# The window's speed against the headless backend's on virtual desktops of
# three sizes: 1024x768 (the window at scale 1), 1920x1080 (scale 2) and
# 2560x1440 (scale 3). Starts Xvfb for each and runs window_bench in it.
#
#   bench/window_bench.sh [WINDOW_BENCH [EVENTS [ROUNDS]]]
#
# WINDOW_BENCH defaults to build-release/bench/window_bench; EVENTS and
# ROUNDS are passed on (default 20000000 events, 5 rounds).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="$(realpath "${1:-$root/build-release/bench/window_bench}")"
shift $(( $# > 0 ? 1 : 0 ))
command -v Xvfb >/dev/null 2>&1 || { echo "window_bench.sh: Xvfb is not installed (apt-get install xvfb)" >&2; exit 1; }
[ -x "$bench" ] || { echo "window_bench.sh: no benchmark at $bench; build it with ninja window_bench" >&2; exit 1; }

work="$(mktemp -d)"
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

for size in 1024x768 1920x1080 2560x1440; do
  # Xvfb picks a free display itself and writes its number to fd 3.
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  tries=0
  while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb ended: $(cat "$work/xvfb.log")" >&2; exit 1; }
    sleep 0.1
  done
  echo "== virtual desktop $size"
  unset SDL_VIDEODRIVER WAYLAND_DISPLAY
  # The benchmark runs in a folder of its own, where nothing it might leave matters.
  mkdir -p "$work/run"
  (cd "$work/run" && DISPLAY=":$(cat "$work/display")" "$bench" "$@")
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=
  echo
done
