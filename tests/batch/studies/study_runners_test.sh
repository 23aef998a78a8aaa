#!/usr/bin/env bash
# One study run every local way: --jobs 1, --jobs 4, unit by unit through
# --unit, through GNU parallel, killed with SIGKILL in the middle and
# resumed, and two runners at once on one folder; every study.csv must be
# the same bytes. Then a changed study file runs only its new units, a
# folder of other parameters is refused and left as it was, and a failed
# unit is named by --status and by the merge, its scenario left out.
# Usage: study_runners_test.sh SMO_BATCH
set -euo pipefail
batch="$1"
work="$(pwd)/study-runners"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Both models, two sources each, two capacities for the textbook model:
# 2 + 4 = 6 scenarios, 3 replications: 18 units.
cat >study.json <<'EOF'
{"name": "runners", "model": ["program", "textbook"], "sources": [[100, 101, 92], [60, 60, 60]],
 "capacity": [2, 4], "rates": {"from": 20, "to": 30, "step": 5}, "maxEvents": 200000,
 "replications": 3, "seed": 11}
EOF

"$batch" --study study.json --out one --jobs 1 2>one.log || fail "--jobs 1: status $?"
grep -q "^18 units: 0 complete before, 18 run now, 0 failed" one.log || fail "--jobs 1 did not run 18 units: $(tail -2 one.log)"
[ "$(wc -l <one/study.csv)" -eq $((1 + 6 * 3 * 3)) ] || fail "study.csv has $(wc -l <one/study.csv) lines, not 55"
# Every scenario has its summary.csv beside its units.
[ "$(ls one/*/summary.csv | wc -l)" -eq 6 ] || fail "not every scenario has its summary.csv"

"$batch" --study study.json --out four --jobs 4 2>four.log || fail "--jobs 4: status $?"
cmp one/study.csv four/study.csv || fail "--jobs 4 gave another study.csv"
cmp one/study.json four/study.json || fail "--jobs 4 gave another study.json"

# The report of the merge: a comparison of P and of M for each of the three
# varied parameters, a section per scenario, a page that parses and a PDF.
"$batch" --study study.json --out four --merge --report 2>report.log || fail "--merge --report: status $?"
[ "$(grep -c "<section>" four/report.html)" -eq 6 ] || fail "report.html has not a section per scenario"
for title in "P by model" "M by model" "P by sources" "P by capacity" "M by capacity"; do
  grep -q "$title" four/report.html || fail "report.html lacks the chart $title"
done
if command -v xmllint >/dev/null 2>&1; then xmllint --noout four/report.html || fail "report.html does not parse"; fi
[ "$(head -c 5 four/report.pdf)" = "%PDF-" ] || fail "report.pdf is not a PDF"
cmp one/study.csv four/study.csv || fail "--report changed study.csv"

# Unit by unit, in reverse order, then the merge.
for unit in $("$batch" --study study.json --out byunit --units | sort -rn); do
  "$batch" --study study.json --out byunit --unit "$unit" 2>>byunit.log || fail "--unit $unit: status $?"
done
"$batch" --study study.json --out byunit --merge 2>>byunit.log || fail "--merge after --unit: status $?"
cmp one/study.csv byunit/study.csv || fail "--unit one by one gave another study.csv"

# GNU parallel, as over ssh to several hosts sharing the folder.
if command -v parallel >/dev/null 2>&1; then
  "$batch" --study study.json --out par --units |
    parallel -j 3 "$batch" --study study.json --out par --unit {} 2>par.log || fail "parallel: status $?"
  "$batch" --study study.json --out par --merge 2>>par.log || fail "--merge after parallel: status $?"
  cmp one/study.csv par/study.csv || fail "GNU parallel gave another study.csv"
else
  echo "GNU parallel is not installed; its run is skipped" >&2
fi

# Units started at the same instant on a folder not yet made all make it.
pids=()
for unit in $(seq 1 12); do
  "$batch" --study study.json --out burst --unit "$unit" 2>>burst.log &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || fail "a unit started at once with others failed: $(grep -v done burst.log)"; done

# Two runners at once on one folder: every unit run exactly once.
"$batch" --study study.json --out twice --jobs 3 2>twice-a.log &
first=$!
"$batch" --study study.json --out twice --jobs 3 2>twice-b.log || true
wait "$first" || true
"$batch" --study study.json --out twice --merge 2>twice.log || fail "--merge after two runners: status $?"
ran=$(cat twice-a.log twice-b.log | grep -c ") done (scenario" || true)
[ "$ran" -eq 18 ] || fail "two runners at once ran $ran units, not 18: $(cat twice-a.log twice-b.log)"
cmp one/study.csv twice/study.csv || fail "two runners at once gave another study.csv"

# Killed in the middle (the whole process group, as a reboot would), then
# resumed with the same command. Units long enough to be caught running.
sed 's/"maxEvents": 200000/"maxEvents": 3000000/' study.json >slow.json
"$batch" --study slow.json --out whole --jobs 2 2>whole.log || fail "slow study: status $?"
setsid "$batch" --study slow.json --out killed --jobs 2 2>killed.log &
runner=$!
for _ in $(seq 1 600); do
  done_units=$(grep -c ") done (scenario" killed.log || true)
  [ "$done_units" -ge 4 ] && break
  sleep 0.05
done
kill -KILL -- "-$runner"
wait "$runner" 2>/dev/null || true
# Until every killed process has gone its units stay locked (and a runner
# leaves them to it), so the resume waits for them, as after a reboot.
for _ in $(seq 1 600); do pgrep -g "$runner" >/dev/null || break; sleep 0.05; done
status_line=$("$batch" --study slow.json --out killed --status | tail -1)
case "$status_line" in
  *" 18 done"*) fail "the study ended before it was killed; make its units longer" ;;
esac
"$batch" --study slow.json --out killed --jobs 2 2>resumed.log || fail "resumed study: status $?"
cmp whole/study.csv killed/study.csv || fail "a killed and resumed study gave another study.csv"
rerun=$(grep -c ") done (scenario" resumed.log || true)
[ "$rerun" -lt 18 ] || fail "the resumed study ran every unit again"

# A changed study file runs only its new units: capacity 8 adds 2 textbook
# scenarios (6 units); the others are left as they are.
before=$(md5sum one/*/rep-*/run.json one/*/rep-*/results.csv)
sed 's/"capacity": \[2, 4\]/"capacity": [2, 4, 8]/' study.json >more.json
"$batch" --study more.json --out one --jobs 4 2>more.log || fail "changed study: status $?"
grep -q "^24 units: 18 complete before, 6 run now, 0 failed" more.log || fail "changed study: $(tail -2 more.log)"
echo "$before" | md5sum --check --quiet || fail "the changed study touched units that were complete"
[ "$(grep -c . one/study.csv)" -eq $((1 + 8 * 3 * 3)) ] || fail "the changed study's study.csv lacks rows"
# The rows of the scenarios that were there are the same as before.
grep -Fxv -f one/study.csv four/study.csv && fail "the changed study's rows of the old scenarios differ"

# Another seed: the same folders now hold other parameters, and nothing is
# overwritten.
sed 's/"seed": 11/"seed": 12/' study.json >other.json
before=$(cat one/*/rep-*/results.csv | md5sum)
set +e
"$batch" --study other.json --out one --jobs 4 2>other.log
status=$?
set -e
[ "$status" -eq 3 ] || fail "a study over another's units ended with status $status, not 3"
grep -q "holds a sweep of other parameters (its run.json has seed" other.log || fail "no refusal: $(head -2 other.log)"
[ "$(cat one/*/rep-*/results.csv | md5sum)" = "$before" ] || fail "another study's units were overwritten"
"$batch" --study other.json --out one --unit 1 2>unit1.log && fail "--unit over another's unit succeeded"
grep -q "it is not overwritten" unit1.log || fail "--unit over another's unit: $(cat unit1.log)"

# A unit that fails (a folder where its laststat.rez would go) is failed in
# --status with its log kept, and the merge names it and exits 3; the
# scenario of only that unit gets no rows.
cat >single.json <<'EOF'
{"name": "single", "sources": [[100, 101, 92], [60, 60, 60]], "rates": {"from": 20, "to": 21},
 "maxEvents": 20000, "seed": 3}
EOF
"$batch" --study single.json --out broken --units >/dev/null
mkdir -p broken
scenario=$("$batch" --study single.json --out broken --jobs 1 2>&1 >/dev/null | sed -n 's/^unit 2 (\([0-9a-f]*\)\/rep-001) done.*/\1/p')
[ -n "$scenario" ] || fail "the single study did not run"
rm -rf "broken/$scenario/rep-001"/*
mkdir "broken/$scenario/rep-001/laststat.rez"
set +e
"$batch" --study single.json --out broken --jobs 1 2>broken.log
status=$?
set -e
[ "$status" -eq 3 ] || fail "a study with a failed unit ended with status $status, not 3"
grep -q "unit 2 ($scenario/rep-001) failed: exit status 2; see $scenario/rep-001/progress.log" broken.log ||
  fail "the failed unit is not named: $(cat broken.log)"
"$batch" --study single.json --out broken --status >status.txt
grep -q "unit 2 ($scenario/rep-001) failed: exit status 2; see" status.txt || fail "--status: $(cat status.txt)"
grep -q "2 units (2 scenarios x 1 replications): 1 done, 0 pending, 1 failed" status.txt || fail "--status: $(cat status.txt)"
grep -q "laststat.rez is a folder" "broken/$scenario/rep-001/progress.log" || fail "the failed unit's log is not kept"
[ "$("$batch" --study single.json --out broken --units)" = "2" ] || fail "--units does not list the failed unit"
grep -q "^$scenario," broken/study.csv && fail "the scenario without a complete unit has rows"
[ "$(grep -c . broken/study.csv)" -eq $((1 + 2 * 3)) ] || fail "the complete scenario lacks rows"

# A study file whose name is not UTF-8 (Latin-1 here) is merged all the
# same; study.json keeps its bytes, those that are not UTF-8 as \xHH.
cp study.json "$(printf '\xe9tude.json')"
"$batch" --study "$(printf '\xe9tude.json')" --out one --merge 2>latin1.log ||
  fail "a study file named in Latin-1: status $? $(cat latin1.log)"
grep -qF '"studyFile": "\\xe9tude.json"' one/study.json ||
  fail "study.json does not name the study file: $(grep studyFile one/study.json)"

# Refused command lines: one line each, status 2, nothing made.
while IFS='|' read -r args expected; do
  set +e
  # shellcheck disable=SC2086
  out=$("$batch" --study study.json --out refused $args 2>&1)
  status=$?
  set -e
  [ "$status" -eq 2 ] || fail "$args: status $status, not 2"
  [ "$out" = "smo-batch: $expected" ] || fail "$args: $out"
done <<'EOF'
--unit abc|--unit: "abc" is not a whole number from 1 to 10000000
--unit 19|--unit 19: the study has units 1 to 18
--jobs 0|--jobs: "0" is not a whole number from 1 to 1024
--from 20|unknown option --from with --study (the study file gives the sweeps); smo-batch --help lists the options
--status --merge|--status, --units, --unit, --merge and --slurm are each a command of their own; give one
--dry-run|--dry-run goes with --slurm only
--slurm-option|--slurm-option needs a value
--report --units|--report is made by the merge, so it goes with a run, --merge or --slurm
--jobs 2 --unit 3|--jobs says how many units run at once, so it goes with a run or --slurm only
EOF
[ ! -e refused ] || [ -z "$(ls -A refused)" ] || fail "a refused command line left files: $(ls -A refused)"

echo "all study runs agree"
