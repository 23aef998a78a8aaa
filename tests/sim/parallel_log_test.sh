#!/usr/bin/env bash
# Several smo-batch runs started together in one folder: every run ends with
# status 0 and fileout.dat holds every realization's group of six lines,
# whole and well formed, each group in one piece.
# Usage: parallel_log_test.sh SMO_BATCH [RUNS]
set -uo pipefail
batch="$1"
runs="${2:-8}"
folder="$(mktemp -d "${TMPDIR:-/tmp}/smo-parallel-XXXXXX")"
trap 'rm -rf "$folder"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

rates=(20 21 22 23 24 25 26 27 28 29 30)  # --from 20 --to 30 --step 1
pids=()
for ((r = 1; r <= runs; ++r)); do
  # A distinct fixed clock per run: each run its own random numbers.
  timeout 600 "$batch" --clock "12:00:0$((r % 10)).$((10 + r))" --from 20 --to 30 --step 1 \
    --out "$folder" >"$folder/run$r.out" 2>"$folder/run$r.err" &
  pids+=($!)
done
failed=0
for ((r = 1; r <= runs; ++r)); do
  wait "${pids[r - 1]}"
  status=$?
  if [[ $status -ne 0 ]]; then
    echo "run $r ended with status $status: $(tail -n 1 "$folder/run$r.out") $(tail -n 1 "$folder/run$r.err")" >&2
    failed=1
  fi
done
[[ $failed -eq 0 ]] || fail "not every run ended with status 0"

log="$folder/fileout.dat"
[[ -f "$log" ]] || fail "no fileout.dat"
# Each line: the value in exponential form, the source, the rate, CR LF.
iconv -f CP866 -t UTF-8 "$log" >"$folder/log.txt" || fail "fileout.dat is not CP866 text"
awk -v runs="$runs" -v want="${#rates[@]}" '
  BEGIN { ok = 1 }
  {
    if ($0 !~ /^[ -][0-9]\.[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]E[-+][0-9][0-9][0-9][0-9] от источника [123]  при Lобс =[0-9]+\r$/) {
      printf "line %d is not well formed: %s\n", NR, $0; ok = 0; next
    }
    split($0, parts, "=")
    rate = parts[2]; sub(/\r$/, "", rate)
    source = substr($0, length(" 0.00000000000000E+0000 от источника ") + 1, 1)
    place = (NR - 1) % 6
    # A group: sources 1, 1, 2, 2, 3, 3, all with one rate.
    if (source != int(place / 2) + 1) { printf "line %d: source %s in place %d of its group\n", NR, source, place + 1; ok = 0 }
    if (place == 0) { groupRate = rate; groups[rate]++ }
    else if (rate != groupRate) { printf "line %d: rate %s in a group of rate %s\n", NR, rate, groupRate; ok = 0 }
  }
  END {
    if (NR != runs * want * 6) { printf "%d lines, not %d\n", NR, runs * want * 6; ok = 0 }
    for (r = 20; r <= 30; ++r) if (groups[r] != runs) { printf "rate %d: %d groups, not %d\n", r, groups[r], runs; ok = 0 }
    exit ok ? 0 : 1
  }' "$folder/log.txt" || fail "fileout.dat lost or split lines"
echo "$runs runs, $(wc -l <"$folder/log.txt") lines, every group whole"
