#!/bin/sh
# The real smo with no display to open: DISPLAY unset, or naming no server,
# and no video driver forced, so SDL would fall back to one that shows
# nothing. smo must say so in one line on stderr, exit with status 1 and
# write no file. Its command line is read before any window opens, so
# --version, --help and a refused option need no display.
#
# Usage: no_display_test.sh SMO
set -u

SMO=$1

fail() {
  echo "no-display test: FAIL: $*" >&2
  exit 1
}

# A generous guard keeps a hanging smo from hanging the test.
GUARD=120
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bare=$scratch/run  # where smo runs, and must leave nothing
mkdir "$bare"
# run_bare EXPECTED_STATUS DESCRIPTION ENV-SETTINGS... COMMAND...: runs the
# command under env with no video driver and no Wayland, in $bare.
run_bare() {
  expected=$1
  what=$2
  shift 2
  (cd "$bare" && env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$@" </dev/null >"$scratch/out" 2>"$scratch/err")
  status=$?
  [ "$status" -ne 124 ] || fail "$what: smo still ran after $GUARD s"
  [ "$status" -eq "$expected" ] || fail "$what: status $status, not $expected; stderr: $(cat "$scratch/err")"
  [ -z "$(ls -A "$bare")" ] || fail "$what: smo left files behind: $(ls -A "$bare")"
}
for display in unset :no-such-display; do
  if [ "$display" = unset ]; then
    run_bare 1 "DISPLAY $display" -u DISPLAY timeout $GUARD "$SMO"
  else
    run_bare 1 "DISPLAY=$display" DISPLAY=$display timeout $GUARD "$SMO"
  fi
  lines=$(wc -l <"$scratch/err")
  message=$(cat "$scratch/err")
  [ "$lines" -eq 1 ] || fail "DISPLAY $display: smo wrote $lines lines to stderr, not 1: $message"
  case $message in
    "smo: cannot open the display"*DISPLAY*) ;;
    *) fail "DISPLAY $display: the message does not say what is wrong and what to do: $message" ;;
  esac
  echo "no-display test: DISPLAY $display: status 1, \"$message\""
done
# The command line is read before any window opens.
run_bare 0 "smo --version" -u DISPLAY timeout $GUARD "$SMO" --version
grep -q '^smo [0-9]' "$scratch/out" || fail "smo --version printed: $(cat "$scratch/out")"
run_bare 0 "smo --help" -u DISPLAY timeout $GUARD "$SMO" --help
grep -q '^Usage: smo' "$scratch/out" || fail "smo --help printed: $(cat "$scratch/out")"
run_bare 2 "smo --no-such-option" -u DISPLAY timeout $GUARD "$SMO" --no-such-option
[ "$(wc -l <"$scratch/err")" -eq 1 ] || fail "smo --no-such-option was refused in more than one line: $(cat "$scratch/err")"
echo "no-display test: --version, --help and a refused option need no display"
exit 0
