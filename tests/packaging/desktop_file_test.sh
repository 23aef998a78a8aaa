#!/bin/sh
# The desktop entry as desktop-file-validate sees it: no errors, no
# warnings. Exits 77 (skipped) when the tool is not installed.
#
# Usage: desktop_file_test.sh FILE.desktop
set -u
if ! command -v desktop-file-validate >/dev/null 2>&1; then
  echo "desktop file test: desktop-file-validate is not installed; skipped"
  exit 77
fi
report=$(desktop-file-validate "$1" 2>&1)
status=$?
if [ "$status" -ne 0 ] || printf '%s' "$report" | grep -q 'error\|warning'; then
  echo "desktop file test: FAIL: $report" >&2
  exit 1
fi
echo "desktop file test: $1 is valid${report:+ ($report)}"
