#!/usr/bin/env bash
# Ctrl+C keeps finished work: SIGINT to a sweep after two of four
# realizations leaves results.csv and run.json of those two (run.json says
# where it was stopped) and ends with status 130; SIGINT to the process
# group of replications (as a terminal sends it) leaves summary.csv of the
# replications that finished. No temporary file is left anywhere.
#   interrupt_test.sh BATCH DIR
set -euo pipefail
batch="$1" dir="$2"
fail() { echo "FAILED: $1" >&2; exit 1; }
rm -rf "$dir" && mkdir -p "$dir"

# Waits (with a hang guard) until FILE holds a line matching PATTERN.
await() {
  for _ in $(seq 1 1200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "never saw '$2' in $1"
}

# The program's model at this clock needs 33 thousand, 0.8 million and 27
# million events at device rates 40, 60 and 80: the third is under way
# long after the second has ended.
setsid "$batch" --clock 12:34:56.78 --from 40 --to 100 --step 20 --max-events 0 --out "$dir/sweep" \
  2> "$dir/sweep.err" &
pid=$!
await "$dir/sweep.err" "step 2/4"
kill -INT -- -"$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 130 ] || fail "sweep: status $status, not 130"
rows=$(wc -l < "$dir/sweep/results.csv")
[ "$rows" -eq 3 ] || fail "sweep: $rows lines in results.csv, not a header and 2 rows"
grep -q '"atRate": 80' "$dir/sweep/run.json" || fail "sweep: run.json does not say it was stopped at rate 80"
grep -q '"finished": 2' "$dir/sweep/run.json" || fail "sweep: run.json does not count 2 finished"
[ ! -e "$dir/sweep/laststat.rez" ] || fail "sweep: laststat.rez of a stopped sweep"
grep -q "interrupted by SIGINT" "$dir/sweep.err" || fail "sweep: no closing line"

# Replications, two at a time, each sweep about a second or more of
# events: SIGINT to the whole group once the first has ended.
setsid "$batch" --clock 12:34:56.78 --from 40 --to 80 --step 20 --max-events 0 --replications 6 --jobs 2 \
  --out "$dir/reps" 2> "$dir/reps.err" &
pid=$!
await "$dir/reps.err" "replication [0-9] done"
kill -INT -- -"$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 130 ] || fail "replications: status $status, not 130"
done=$(grep -c "replication [0-9] done" "$dir/reps.err")
summarized=$(awk -F, 'NR == 2 { print $14 }' "$dir/reps/summary.csv")
[ "$summarized" = "$done" ] || fail "replications: summary.csv holds $summarized, $done finished"
grep -q '"interrupted"' "$dir/reps/run.json" || fail "replications: run.json does not say it was interrupted"

leftovers=$(find "$dir" -name '.*.??????' | wc -l)
[ "$leftovers" -eq 0 ] || fail "temporary files left: $(find "$dir" -name '.*.??????')"
echo "ok"
