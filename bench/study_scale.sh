#!/usr/bin/env bash
# Studies at scale: a study of 10 000 tiny units (1000 scenarios of 10
# replications, each one realization of about 1000 events) run by the local
# runner, then --status and --merge over it timed with their peak memory,
# beside the same for a study of 1 000 units (100 scenarios): the units are
# walked one at a time, so the memory should not grow with their number.
# First the local runner's units per second with --jobs 1, 2, 4 and 8 (or
# the counts given) on a study of 400 units, with the speed-up over one
# job; every run's study.csv is checked to be the same bytes as the first's.
#
#   bench/study_scale.sh [SMO_BATCH [UNITS [JOBS...]]]
#
# SMO_BATCH defaults to build-release/src/smo-batch, UNITS (of the large
# study) to 10000, JOBS to 1 2 4 8. Peak memory needs Debian's "time".
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
batch="${1:-$root/build-release/src/smo-batch}"
units="${2:-10000}"
shift $(( $# > 2 ? 2 : $# ))
jobs=("$@")
[ ${#jobs[@]} -gt 0 ] || jobs=(1 2 4 8)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A study of 100 scenarios (10 shapes x 10 capacities) times the number of
# maxEvents values given (1000, 1001, ...: the realization at device rate 20
# is capped at about the same count either way, so the scenarios differ
# little but are all distinct), with the replications given.
study() {  # study FILE REPLICATIONS CAPS
  cat >"$1" <<EOF
{"name": "scale", "model": "textbook", "shape": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10],
 "capacity": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], "rates": {"from": 20, "to": 20},
 "maxEvents": [$(seq -s ", " 1000 $((999 + $3)))], "replications": $2, "seed": 1}
EOF
}

seconds() {  # seconds COMMAND...: the wall-clock time of the command
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || [ $? -eq 3 ]
  end=$(date +%s.%N)
  awk "BEGIN { printf \"%.2f\", $end - $start }"
}

peak() {  # peak COMMAND...: the peak resident memory in kB, or "-"
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
  else
    echo "-"
  fi
}

echo "smo-batch studies on $(nproc) processors"
echo
echo "local runner on a study of 400 units"
printf '%6s %10s %12s %9s\n' jobs seconds units/s speed-up
study "$work/small.json" 4 1
base=""
for j in "${jobs[@]}"; do
  s=$(seconds "$batch" --study "$work/small.json" --out "$work/small-$j" --jobs "$j")
  [ -n "$base" ] || base=$s
  printf '%6d %10.2f %12.1f %9.2f\n' "$j" "$s" "$(awk "BEGIN { print 400 / $s }")" "$(awk "BEGIN { print $base / $s }")"
  cmp -s "$work/small-${jobs[0]}/study.csv" "$work/small-$j/study.csv" ||
    { echo "study.csv of --jobs $j differs from that of --jobs ${jobs[0]}" >&2; exit 1; }
done

echo
for n in 1000 "$units"; do
  study "$work/large-$n.json" 10 $((n / 1000))
  j="${jobs[${#jobs[@]} - 1]}"
  run=$(seconds "$batch" --study "$work/large-$n.json" --out "$work/large-$n" --jobs "$j")
  [ "$(grep -c . "$work/large-$n/study.csv")" -eq $((1 + n / 10 * 3)) ] || { echo "the study of $n units is not whole" >&2; exit 1; }
  status=$(seconds "$batch" --study "$work/large-$n.json" --out "$work/large-$n" --status)
  merge=$(seconds "$batch" --study "$work/large-$n.json" --out "$work/large-$n" --merge)
  statusPeak=$(peak "$batch" --study "$work/large-$n.json" --out "$work/large-$n" --status)
  mergePeak=$(peak "$batch" --study "$work/large-$n.json" --out "$work/large-$n" --merge)
  echo "$n units: run with --jobs $j $run s ($(awk "BEGIN { printf \"%.0f\", $n / $run }") units/s);" \
    "--status $status s, $statusPeak kB peak; --merge $merge s, $mergePeak kB peak"
done
