#!/usr/bin/env bash
# The report files of smo-batch --report, checked with the tools people
# open them with. One check per call:
#   report_files_test.sh make BATCH DIR      a short sweep with --report, and --show FILE --report
#   report_files_test.sh xml DIR             the page (with its inline charts) parses as XML; no outside address
#   report_files_test.sh pdf PROBE DIR       pdftoppm renders the PDF; its charts hold the sources' colours
#   report_files_test.sh figures PROBE DIR   the charts' PDF and SVG figures: size, fonts, what they show
#   report_files_test.sh browser PROBE DIR   headless chromium shows the page with both charts
# A missing tool skips its check (exit 77).
set -euo pipefail
mode="$1"
skip() { echo "skipped: $1"; exit 77; }
fail() { echo "FAILED: $1" >&2; exit 1; }
# The three source colours of the charts.
colours=(0072B2 D55E00 009E73)

case "$mode" in
  make)
    batch="$2" dir="$3"
    rm -rf "$dir" && mkdir -p "$dir"
    # At this clock the realizations from rate 27 on need more than 2000
    # events, so the last four end at the cap and are drawn hollow.
    "$batch" --clock 12:34:56.78 --from 20 --to 30 --step 1 --max-events 2000 --report --out "$dir/sweep"
    for f in report.html report.pdf report-{P,M}.{png,svg,pdf}; do
      [ -s "$dir/sweep/$f" ] || fail "$f not written"
    done
    "$batch" --show "$dir/sweep/laststat.rez" --report --out "$dir/saved"
    # Eleven rates, six quantities each, in both pages.
    for page in "$dir/sweep/report.html" "$dir/saved/report.html"; do
      cells=$(grep -o '<td><span>' "$page" | wc -l)
      [ "$cells" -eq 66 ] || fail "$page: $cells result cells, not 66"
    done
    # A sweep's page has bars for P and capped counts; a saved file holds
    # neither.
    grep -q 'class="bar"' "$dir/sweep/report.html" || fail "no bars in the sweep's page"
    [ "$(grep -o '<td>1 of 1</td>' "$dir/sweep/report.html" | wc -l)" -eq 4 ] || fail "not 4 capped in the sweep's page"
    if grep -q 'class="bar"' "$dir/saved/report.html"; then fail "bars in the saved file's page"; fi
    if grep -q '>Capped<' "$dir/saved/report.html"; then fail "capped counts in the saved file's page"; fi
    # A model file of sixteen sources: a table body per rate, a row per source.
    {
      printf '{"sources": ['
      for k in $(seq 16); do printf '%s{"distribution": "exponential", "rate": 0.05}' "$([ "$k" -gt 1 ] && echo ,)"; done
      printf '], "service": {"distribution": "exponential", "rate": 1}, "capacity": 2}\n'
    } > "$dir/sixteen.json"
    "$batch" --model-file "$dir/sixteen.json" --seed 1 --from 1 --to 2 --step 0.5 --report --out "$dir/variant"
    [ "$(grep -o '<tbody>' "$dir/variant/report.html" | wc -l)" -eq 3 ] || fail "not a table body per rate"
    [ "$(grep -o '<td>16</td>' "$dir/variant/report.html" | wc -l)" -eq 3 ] || fail "not a row of source 16 per rate"
    ;;
  xml)
    dir="$2"
    command -v xmllint >/dev/null || skip "xmllint is not installed"
    for page in "$dir/sweep/report.html" "$dir/saved/report.html" "$dir/variant/report.html"; do
      xmllint --noout --nonet "$page" || fail "$page is not well-formed"
      # No address outside the page: nothing to fetch, no link to follow.
      if grep -Eiq 'https?:|//|src=|@import|<link|<script|url\([^#]|href="[^#]' "$page"; then
        grep -Eio '.{0,30}(https?:|//|src=|@import|<link|<script|url\([^#]|href="[^#]).{0,30}' "$page" | head -3 >&2
        fail "$page names an outside address"
      fi
    done
    ;;
  pdf)
    probe="$2" dir="$3"
    command -v pdftoppm >/dev/null || skip "pdftoppm is not installed"
    pdftoppm -r 72 -png "$dir/sweep/report.pdf" "$dir/page"
    pages=("$dir"/page-*.png)
    [ "${#pages[@]}" -ge 2 ] || fail "report.pdf has ${#pages[@]} page(s)"
    # Page 1 holds the P chart, page 2 the M chart, in the lower part of
    # page 1 and the upper part of page 2 (A4 at 72 dpi: 595 x 842).
    # Its texts are set in DejaVu Sans, embedded.
    if command -v pdffonts >/dev/null; then
      pdffonts "$dir/sweep/report.pdf" | grep -Eq 'DejaVuSans +TrueType.* yes' || fail "DejaVu Sans is not embedded"
    fi
    for c in "${colours[@]}"; do
      "$probe" "${pages[0]}" "$c" 12 150 1 40 250 555 842 || fail "no P chart of colour $c on page 1"
      "$probe" "${pages[1]}" "$c" 12 150 1 40 0 555 420 || fail "no M chart of colour $c on page 2"
    done
    ;;
  figures)
    # The charts as figures for a paper: report-P/M.pdf one page 3.5 in
    # (252 pt) wide with DejaVu Sans embedded, report-P/M.svg the same size,
    # self-contained; each, rendered, shows the three sources' colours.
    probe="$2" dir="$3"
    command -v pdftoppm >/dev/null || skip "pdftoppm is not installed"
    for q in P M; do
      pdf="$dir/sweep/report-$q.pdf" svg="$dir/sweep/report-$q.svg"
      [ -s "$pdf" ] && [ -s "$svg" ] || fail "report-$q.pdf or report-$q.svg not written"
      info=$(pdfinfo "$pdf")
      echo "$info" | grep -Eq '^Pages: +1$' || fail "report-$q.pdf is not one page: $info"
      echo "$info" | grep -Eq '^Page size: +252 x [0-9.]+ pts' || fail "report-$q.pdf is not 252 pt wide: $info"
      fonts=$(pdffonts "$pdf" | tail -n +3)
      [ -n "$fonts" ] || fail "report-$q.pdf has no text"
      echo "$fonts" | grep -Eq 'DejaVuSans' || fail "report-$q.pdf is not set in DejaVu Sans: $fonts"
      if echo "$fonts" | grep -Evq ' yes +(yes|no) +(yes|no) +[0-9]+ +[0-9]+$'; then
        fail "report-$q.pdf has a font not embedded: $fonts"
      fi
      pdftoppm -r 144 -png -singlefile "$pdf" "$dir/figure-$q"
      for c in "${colours[@]}"; do
        "$probe" "$dir/figure-$q.png" "$c" 12 20 1 || fail "report-$q.pdf shows no colour $c"
      done
      head -c 400 "$svg" | grep -q 'width="252pt"' || fail "report-$q.svg is not 252 pt wide"
      # No address but the SVG namespaces' names.
      if sed -E 's/xmlns(:[a-z]+)?="[^"]*"//g' "$svg" | grep -Eiq 'https?:|src=|@import|<script|href="[^#]'; then
        fail "report-$q.svg names an outside file or address"
      fi
      if command -v rsvg-convert >/dev/null; then
        rsvg-convert --zoom=2 --format=png --output="$dir/figure-$q-svg.png" "$svg"
        for c in "${colours[@]}"; do
          "$probe" "$dir/figure-$q-svg.png" "$c" 12 20 1 || fail "report-$q.svg shows no colour $c"
        done
      fi
    done
    ;;
  browser)
    probe="$2" dir="$3"
    browser=""
    for b in chromium chromium-browser; do command -v "$b" >/dev/null && browser="$b" && break; done
    [ -n "$browser" ] || skip "chromium is not installed"
    profile="$(mktemp -d)"
    trap 'rm -rf "$profile"' EXIT
    sandbox=()
    [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
    shot="$dir/screenshot.png"
    rm -f "$shot"
    # A phone-wide window: the charts must scale down to it. The browser's
    # own background requests (time, updates, accounts), which these
    # switches do not all stop, are kept on the machine by resolving every
    # host to nothing; the page's own are looked for in the net log below.
    timeout 180 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
      --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" \
      --host-resolver-rules="MAP * ~NOTFOUND" \
      --log-net-log="$dir/netlog.json" --screenshot="$shot" --window-size=420,2400 \
      "file://$(cd "$dir/sweep" && pwd)/report.html" >/dev/null 2>&1 || true
    [ -s "$shot" ] || fail "chromium made no screenshot"
    # Each source's colour in two bands: the P chart and, below it, the M chart.
    for c in "${colours[@]}"; do
      "$probe" "$shot" "$c" 12 100 2 || fail "the screenshot does not show both charts in colour $c"
    done
    # On a phone 360 px wide the page does not scroll sideways: the table
    # scrolls in its own box. The page is measured inside a frame of that
    # width by a script of the test's own page (the report holds none).
    for page in sweep saved; do
      cat >"$dir/$page/phone.html" <<'EOF'
<!DOCTYPE html>
<html><body style="margin:0">
<iframe id="f" src="report.html" style="width:360px;height:640px;border:0"></iframe>
<pre id="out">not measured</pre>
<script>
document.getElementById('f').onload = function () {
  var d = document.getElementById('f').contentDocument, s = d.querySelector('.scroll');
  document.getElementById('out').textContent = 'page ' + d.documentElement.scrollWidth + ' in ' +
    d.documentElement.clientWidth + ', table ' + d.querySelector('table.results').scrollWidth + ' in ' + s.clientWidth;
};
</script></body></html>
EOF
      measured=$(timeout 180 "$browser" --headless --disable-gpu --no-first-run --disable-background-networking \
        --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" \
        --host-resolver-rules="MAP * ~NOTFOUND" --allow-file-access-from-files --virtual-time-budget=5000 \
        --dump-dom "file://$(cd "$dir/$page" && pwd)/phone.html" 2>/dev/null |
        grep -Eo 'page [0-9]+ in [0-9]+, table [0-9]+ in [0-9]+' || true)
      [ -n "$measured" ] || fail "chromium did not measure the $page page at phone width"
      read -r _ pageWidth _ viewWidth _ tableWidth _ boxWidth <<<"${measured//,/}"
      [ "$pageWidth" -le "$viewWidth" ] || fail "the $page page scrolls sideways on a phone: $measured"
      [ "$boxWidth" -le "$viewWidth" ] || fail "the $page table's box is wider than a phone: $measured"
      echo "at phone width the $page page: $measured"
    done
    # No request from the page itself: those carry the page's origin as their
    # initiator, "null" for a page opened from a file (the browser's own
    # background requests carry none).
    [ -s "$dir/netlog.json" ] || fail "chromium wrote no net log"
    if grep -Eq '"initiator":"(null|file:)' "$dir/netlog.json"; then
      grep -Eo '"url":"[^"]{0,60}' "$dir/netlog.json" | sort -u | head -5 >&2
      fail "the page made a request"
    fi
    ;;
  *)
    fail "unknown check $mode"
    ;;
esac
