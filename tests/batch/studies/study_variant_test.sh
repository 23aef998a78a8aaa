#!/usr/bin/env bash
# A study of two model files' variants through the whole command: every
# value of study.csv against the M/M/1/K closed forms (the exact columns to
# 1e-9, the simulated ones within four of their half-widths), the same
# study.csv unit by unit and through GNU parallel, the report of a
# four-source variant, and a model file changed under a study (finished, or
# stopped before its first merge) refused in one line before anything runs.
# Usage: study_variant_test.sh SMO_BATCH
set -euo pipefail
batch="$1"
work="$(pwd)/study-variant"
rm -rf "$work"
mkdir -p "$work/study/models" "$work/elsewhere"
cd "$work"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Two Poisson sources (0.3 + 0.5), three places, first come first served;
# four Poisson sources of 0.2, two places, last come first served. Both
# are M/M/1/K with an arrival rate of 0.8: the discipline changes neither
# the count in the system nor, by Little's law, the mean waits.
cat >study/models/two.json <<'EOF'
{"sources": [{"distribution": "exponential", "rate": 0.3}, {"distribution": "exponential", "rate": 0.5}],
 "service": {"distribution": "exponential", "rate": 1}, "capacity": 3, "discipline": "fifo"}
EOF
cat >study/models/four.json <<'EOF'
{"sources": [{"distribution": "exponential", "rate": 0.2}, {"distribution": "exponential", "rate": 0.2},
             {"distribution": "exponential", "rate": 0.2}, {"distribution": "exponential", "rate": 0.2}],
 "service": {"distribution": "exponential", "rate": 1}, "capacity": 2, "discipline": "lifo"}
EOF
# The model files are found beside the study file, wherever it is run from.
cat >study/s.json <<'EOF'
{"name": "variants", "modelFile": ["models/two.json", "models/four.json"],
 "rates": {"from": 1, "to": 2, "step": 0.5}, "precision": 0.05, "replications": 4, "seed": 9, "exact": true}
EOF
cd elsewhere
"$batch" --study ../study/s.json --out ../local --jobs 4 2>../local.log || fail "the local run: status $? $(tail -3 ../local.log)"
cd ..
grep -q "^8 units: 0 complete before, 8 run now, 0 failed" local.log || fail "not 8 units run: $(tail -2 local.log)"
head -1 local/study.csv | grep -qx \
  "scenario,modelFile,from,to,step,precision,maxEvents,exact,rate,source,P,halfP,M,halfM,T,halfT,U,halfU,replications,capped,Pexact,Mexact,Texact,Uexact" ||
  fail "study.csv's header: $(head -1 local/study.csv)"
# Three device rates: 2 + 4 rows at each.
[ "$(wc -l <local/study.csv)" -eq $((1 + 3 * (2 + 4))) ] || fail "study.csv has $(wc -l <local/study.csv) lines"
[ "$(ls local/*/summary.csv | wc -l)" -eq 2 ] || fail "not every scenario has its summary.csv"

# M/M/1/K: p_n proportional to rho^n for n = 0 .. places + 1; P the last;
# M = Lq / lambda (a refused request waits 0); T = L / (lambda (1 - P)),
# per admitted request; U = 1 - p_0.
awk -F, 'NR > 1 {
  places = $2 == "models/two.json" ? 3 : 2
  lambda = 0.8; rho = lambda / $9; n = places + 1
  sum = 0; for (i = 0; i <= n; ++i) sum += rho ^ i
  L = 0; Lq = 0
  for (i = 1; i <= n; ++i) { p = rho ^ i / sum; L += i * p; Lq += (i - 1) * p }
  P = rho ^ n / sum; M = Lq / lambda; T = L / (lambda * (1 - P)); U = 1 - 1 / sum
  want[1] = P; want[2] = M; want[3] = T; want[4] = U
  split("P M T U", name, " ")
  for (q = 1; q <= 4; ++q) {
    mean = $(11 + 2 * (q - 1)); half = $(12 + 2 * (q - 1)); exact = $(20 + q)
    if (exact - want[q] > 1e-9 * want[q] || want[q] - exact > 1e-9 * want[q]) {
      printf "line %d: %s exact %s, the closed form %.17g\n", NR, name[q], exact, want[q]; bad = 1
    }
    if (!(half > 0) || mean - want[q] > 4 * half || want[q] - mean > 4 * half) {
      printf "line %d: %s %s +- %s, the closed form %.17g\n", NR, name[q], mean, half, want[q]; bad = 1
    }
  }
  if ($19 != 4) { printf "line %d: %s replications\n", NR, $19; bad = 1 }
  rows[$2] += 1
} END {
  if (rows["models/two.json"] != 6 || rows["models/four.json"] != 12) { print "rows per file wrong"; bad = 1 }
  exit bad
}' local/study.csv || fail "study.csv does not agree with the M/M/1/K closed forms"

# Unit by unit in reverse order, then the merge (with the report): the
# same study.csv.
for unit in $("$batch" --study study/s.json --out byunit --units | sort -rn); do
  "$batch" --study study/s.json --out byunit --unit "$unit" 2>>byunit.log || fail "--unit $unit: status $?"
done
"$batch" --study study/s.json --out byunit --merge --report 2>>byunit.log || fail "--merge: status $?"
cmp local/study.csv byunit/study.csv || fail "--unit one by one gave another study.csv"
[ "$(grep -c "<section>" byunit/report.html)" -eq 2 ] || fail "report.html has not a section per scenario"
for text in "P by modelFile" "M by modelFile" "modelFile models/four.json"; do
  grep -qF "$text" byunit/report.html || fail "report.html lacks \"$text\""
done
if command -v xmllint >/dev/null 2>&1; then xmllint --noout byunit/report.html || fail "report.html does not parse"; fi
[ "$(head -c 5 byunit/report.pdf)" = "%PDF-" ] || fail "report.pdf is not a PDF"
grep -q '"modelFiles"' local/study.json || fail "study.json does not record the model files"
! grep -q "not merged yet" byunit/study.json || fail "the merge did not replace the first record in study.json"

# GNU parallel runs the same units: the same study.csv.
if command -v parallel >/dev/null 2>&1; then
  "$batch" --study study/s.json --out par --units |
    parallel -j 3 "$batch" --study study/s.json --out par --unit {} 2>par.log || fail "parallel: status $?"
  "$batch" --study study/s.json --out par --merge 2>>par.log || fail "--merge after parallel: status $?"
  cmp local/study.csv par/study.csv || fail "GNU parallel gave another study.csv"
fi

# Nothing left: a rerun runs nothing. A model file changed under the
# finished study: every command refuses it in one line, before anything
# runs, and nothing in the folder changes.
"$batch" --study study/s.json --out local 2>again.log || fail "the rerun: status $?"
grep -q "^8 units: 8 complete before, 0 run now" again.log || fail "the rerun ran units: $(cat again.log)"
cp study/models/two.json two.json.kept
sed -i 's/"capacity": 3/"capacity": 5/' study/models/two.json
find local -type f | sort | xargs md5sum >before.md5
for command in "" "--status" "--units" "--merge" "--unit 1" "--slurm --dry-run"; do
  status=0
  # shellcheck disable=SC2086
  "$batch" --study study/s.json --out local $command >changed.out 2>changed.log || status=$?
  [ "$status" -eq 2 ] || fail "a changed model file, ${command:-a run}: status $status"
  [ "$(wc -l <changed.log)" -eq 1 ] && [ ! -s changed.out ] || fail "${command:-a run}: not one line: $(cat changed.log changed.out)"
  grep -q "s.json: modelFile \"models/two.json\" has changed since this study's units ran" changed.log ||
    fail "${command:-a run}: $(cat changed.log)"
done
find local -type f | sort | xargs md5sum | cmp - before.md5 || fail "a refused command changed the study's folder"
# Before the first merge too: the first unit's run records the model files.
cp two.json.kept study/models/two.json
"$batch" --study study/s.json --out early --unit 1 2>early.log || fail "--unit 1 of a new folder: $(cat early.log)"
grep -q "not merged yet" early/study.json && grep -q '"modelFiles"' early/study.json ||
  fail "the first unit did not record the model files: $(head -c 300 early/study.json)"
sed -i 's/"capacity": 3/"capacity": 5/' study/models/two.json
status=0
"$batch" --study study/s.json --out early 2>changed.log || status=$?
[ "$status" -eq 2 ] && grep -q "has changed since this study's units ran" changed.log ||
  fail "a model file changed before the first merge: status $status, $(cat changed.log)"
[ "$(find early -name results.csv | wc -l)" -eq 1 ] || fail "a refused study ran units"
# Put back, the study is whole again.
cp two.json.kept study/models/two.json
"$batch" --study study/s.json --out local 2>back.log || fail "the file put back: status $?"
grep -q "^8 units: 8 complete before, 0 run now" back.log || fail "the file put back: $(cat back.log)"
echo "the variant study agrees with the closed forms"
