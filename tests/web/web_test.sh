#!/bin/sh
# The browser tests (web_test.mjs): builds the web site with
# scripts/build-web into BUILD_DIR/web, then drives it in headless chromium.
#
# Usage: web_test.sh BUILD_DIR WEB_REFERENCE SMO_BATCH
# Exits 77 (skipped) with one line when chromium cannot run here.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
chromium=${SMO_CHROMIUM:-/usr/bin/chromium}

if [ ! -x "$chromium" ]; then
  echo "web test: $chromium is not installed; skipped"
  exit 77
fi
sandbox=
[ "$(id -u)" -eq 0 ] && sandbox=--no-sandbox
if ! "$chromium" --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
    --disable-sync $sandbox --user-data-dir="$(mktemp -d)" --dump-dom about:blank >/dev/null 2>"$build/web-chromium.log"; then
  echo "web test: chromium cannot run here ($(tail -n 1 "$build/web-chromium.log")); skipped"
  exit 77
fi

SMO_WEB_BUILD_DIR="$build/web" SMO_JOBS=${SMO_JOBS:-4} "$root/scripts/build-web" >"$build/web-build.log" 2>&1 || {
  cat "$build/web-build.log" >&2
  echo "web test: FAIL: scripts/build-web failed" >&2
  exit 1
}
cd "$here" && SMO_WEB_SITE="$build/web/site" SMO_WEB_REFERENCE=$2 SMO_BATCH=$3 exec node --test web_test.mjs
