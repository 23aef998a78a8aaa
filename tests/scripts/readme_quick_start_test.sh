#!/usr/bin/env bash
# The README's quick start, run exactly as it is written there: the first
# sh block under "## Quick start" is taken from README.md itself, run in a
# scratch folder where build/src/smo-batch is the program just built, and
# every path under the block's --out folder that the section says to open
# must then exist.
#
# Usage: readme_quick_start_test.sh README.md SMO_BATCH
set -euo pipefail
readme=$1
batch=$2
fail() { echo "README quick start: FAIL: $*" >&2; exit 1; }

section=$(awk '/^## /{inside = ($0 ~ /^## Quick start/)} inside' "$readme")
[ -n "$section" ] || fail "README.md has no \"## Quick start\" section"
block=$(echo "$section" | awk '/^```sh$/{if (!done) {on = 1; next}} /^```$/{if (on) {on = 0; done = 1}} on')
[ -n "$block" ] || fail "the quick start has no sh block"
echo "README quick start: running"
echo "$block" | sed 's/^/  /'

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/build/src"
ln -s "$batch" "$scratch/build/src/smo-batch"
(cd "$scratch" && bash -euo pipefail -c "$block") >"$scratch/out.txt" 2>"$scratch/err.txt" ||
  fail "the block ended with status $?: $(tail -3 "$scratch/err.txt")"

out=$(echo "$block" | { grep -Eo -- '--out [^ ]+' || true; } | head -1 | cut -d' ' -f2)
[ -n "$out" ] || fail "the block names no --out folder"
opened=$(echo "$section" | { grep -Eo "\`$out/[^\`]+\`" || true; } | tr -d '\`' | sort -u)
[ -n "$opened" ] || fail "the section names no file of $out to open"
for path in $opened; do
  [ -s "$scratch/$path" ] || fail "$path, which the README says to open, was not written"
done
echo "README quick start: wrote $(echo $opened)"
