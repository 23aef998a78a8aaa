#!/usr/bin/env bash
# Every package a script installs (the ensure-packages lists of
# scripts/build, scripts/test and scripts/build-web) has a row in the
# README's Dependencies table, with what it is for.
#
# Usage: readme_dependencies_test.sh ROOT
set -euo pipefail
root=$1
fail() { echo "README dependencies: FAIL: $*" >&2; exit 1; }

table=$(awk '/^## /{inside = ($0 ~ /^## Dependencies/)} inside && /^\| /' "$root/README.md")
[ -n "$table" ] || fail "README.md has no Dependencies table"
packages=$(cat "$root/scripts/build" "$root/scripts/test" "$root/scripts/build-web" |
  sed -n -e 's/.*ensure-packages"\{0,1\}//p' -e 's/.*SMO_EXTRA_PACKAGES="\([^"]*\)".*/\1/p' -e 's/^  \([a-z0-9][a-z0-9.+ -]*\) \\\{0,1\}$/\1/p' -e 's/^  \([a-z0-9][a-z0-9.+ -]*\) \${SMO_EXTRA.*/\1/p' |
  tr ' ' '\n' | grep -E '^[a-z0-9][a-z0-9.+-]+$' | sort -u)
[ "$(echo "$packages" | wc -l)" -ge 20 ] || fail "found only these packages in the scripts: $(echo $packages)"
for package in $packages; do
  row=$(echo "$table" | awk -F'|' -v p="$package" '{ n = split($2, names, /, */); for (i = 1; i <= n; i++) { gsub(/^ +| +$/, "", names[i]); if (names[i] == p) print } }')
  [ -n "$row" ] || fail "$package, which the scripts install, has no row in the README's Dependencies table"
  purpose=$(echo "$row" | awk -F'|' '{ print $(NF - 1) }' | tr -d ' ')
  [ -n "$purpose" ] || fail "$package's row says not what it is for"
done
echo "README dependencies: all $(echo "$packages" | wc -l) packages of the scripts are in the table"
