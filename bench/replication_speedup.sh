#!/usr/bin/env bash
# The speed-up of smo-batch --replications with the number of jobs: the same
# N replications run with --jobs 1, 2, 4, 8 (or the counts given), each
# timed from start to end, the summary of every run checked to be the same
# bytes as that of --jobs 1, and the parent's peak memory shown for N and
# for 4N replications (it keeps per-rate sums only, so it stays the same).
#
#   bench/replication_speedup.sh [SMO_BATCH [N [JOBS...]]]
#
# SMO_BATCH defaults to build-release/src/smo-batch, N to 16, JOBS to 1 2 4 8.
# Each replication is a sweep of three device rates (200, 210, 220) that
# never meets its stopping rule and ends at 3 000 000 events, about half a
# second of work, so the start-up of a child process counts for little.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
batch="${1:-$root/build-release/src/smo-batch}"
count="${2:-16}"
shift $(( $# > 2 ? 2 : $# ))
jobs=("$@")
[ ${#jobs[@]} -gt 0 ] || jobs=(1 2 4 8)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
sweep=(--clock 01:02:03.04 --from 200 --to 220 --step 10)

peakKb() {  # the parent's peak resident memory (kB) for N replications, one job
  /usr/bin/time -f %M "$batch" "${sweep[@]}" --max-events 1000 --replications "$1" --jobs 1 \
    --out "$work/memory-$1" 2>&1 >/dev/null | tail -1
  [ -s "$work/memory-$1/summary.csv" ] || { echo "the memory run of $1 replications failed" >&2; exit 1; }
}

echo "smo-batch --replications $count on $(nproc) processors"
printf '%6s %10s %9s\n' jobs seconds speed-up
base=""
for j in "${jobs[@]}"; do
  start=$(date +%s.%N)
  "$batch" "${sweep[@]}" --max-events 3000000 --replications "$count" --jobs "$j" --out "$work/jobs-$j" 2>/dev/null
  end=$(date +%s.%N)
  seconds=$(awk "BEGIN { print $end - $start }")
  [ -n "$base" ] || base=$seconds
  printf '%6d %10.2f %9.2f\n' "$j" "$seconds" "$(awk "BEGIN { print $base / $seconds }")"
  cmp -s "$work/jobs-${jobs[0]}/summary.csv" "$work/jobs-$j/summary.csv" ||
    { echo "summary.csv of --jobs $j differs from that of --jobs ${jobs[0]}" >&2; exit 1; }
done
if [ -x /usr/bin/time ]; then  # Debian's package "time"
  echo "parent's peak memory: $(peakKb "$count") kB for $count replications," \
    "$(peakKb $((count * 4))) kB for $((count * 4))"
fi
