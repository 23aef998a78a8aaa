#!/usr/bin/env bash
# A study through a real Slurm cluster of one node, started by this test:
# its own slurm.conf (this machine's short host name and CPU count), a
# munge key and socket in a temporary folder, munged, slurmctld -D and
# slurmd -D as root. The study is submitted with --slurm, the merge job
# waited for, and its study.csv compared with the same study run locally.
# A study of model files' variants goes the same way after it.
# The daemons are stopped by their process ids at the end, also on failure.
# Exit status 77 (skipped) where it cannot be root or Slurm is missing.
# Usage: slurm_test.sh SMO_BATCH
set -euo pipefail
batch="$1"

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the Slurm test starts munged, slurmctld and slurmd, which needs root" >&2
  exit 77
fi
for tool in munged slurmctld slurmd sbatch sinfo squeue scontrol; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is missing (Debian's slurm-wlm and munge; scripts/test installs them)" >&2
    exit 77
  fi
done

work="$(pwd)/study-slurm"
rm -rf "$work"
mkdir -p "$work"
cluster="$(mktemp -d /tmp/smo-slurm.XXXXXX)"
chmod 755 "$cluster"
pids=()
cleanup() {
  # The daemons this test started, by their process ids, newest first.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  rm -rf "$cluster"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for log in "$cluster"/*.log; do [ -f "$log" ] && { echo "--- $log" >&2; tail -20 "$log" >&2; }; done
  exit 1
}

host="$(hostname -s)"
cpus="$(nproc)"
# Ports of our own, so that another cluster on the machine (or another run
# of this test) is not disturbed: two neighbours no socket uses.
for _ in $(seq 1 50); do
  base=$((20000 + RANDOM % 20000))
  command -v ss >/dev/null 2>&1 || break
  ss -Htan 2>/dev/null | awk '{print $4}' | grep -Eq ":($base|$((base + 1)))\$" || break
done

dd if=/dev/urandom of="$cluster/munge.key" bs=1024 count=1 status=none
chmod 400 "$cluster/munge.key"
munged --foreground --force --key-file="$cluster/munge.key" --socket="$cluster/munge.socket" \
  --pid-file="$cluster/munged.pid" --log-file="$cluster/munged.log" --seed-file="$cluster/munged.seed" &
pids+=($!)

mkdir -p "$cluster/state" "$cluster/spool"
export SLURM_CONF="$cluster/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=smotest
SlurmctldHost=$host
SlurmctldPort=$base
SlurmdPort=$((base + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$cluster/munge.socket
CredType=cred/munge
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MaxArraySize=100001
MinJobAge=600
NodeName=$host CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF

for _ in $(seq 1 100); do [ -S "$cluster/munge.socket" ] && break; sleep 0.1; done
[ -S "$cluster/munge.socket" ] || fail "munged did not start"
slurmctld -D -i >"$cluster/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N "$host" >"$cluster/slurmd.out" 2>&1 &
pids+=($!)

# A hang guard, not a time limit: the node is idle within seconds.
state=""
for _ in $(seq 1 600); do
  state="$(sinfo -h -n "$host" -o %t 2>/dev/null || true)"
  [ "$state" = "idle" ] && break
  sleep 0.2
done
[ "$state" = "idle" ] || fail "the node did not become idle (sinfo: $state)"

cd "$work"
# Waits for job $1 to end (a hang guard of ten minutes) and sets
# merge_state to the state it ended in.
wait_for_job() {
  merge_state=""
  for _ in $(seq 1 3000); do
    merge_state="$(scontrol show job "$1" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')"
    case "$merge_state" in COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY) return ;; esac
    sleep 0.2
  done
}

# 2 sources x 2 orders x 3 replications = 12 units.
cat >study.json <<'EOF'
{"name": "on slurm", "model": "textbook", "sources": [[100, 101, 92], [60, 60, 60]], "order": ["lifo", "fifo"],
 "rates": {"from": 20, "to": 30, "step": 5}, "maxEvents": 200000, "replications": 3, "seed": 5}
EOF
"$batch" --study study.json --out local --jobs 4 2>local.log || fail "the local run: status $?"

# The scripts alone first: nothing is submitted.
"$batch" --study study.json --out cluster --slurm --dry-run --jobs 4 --slurm-option "--partition=test" >dry.txt ||
  fail "--slurm --dry-run: status $?"
grep -q "^#SBATCH --array=1-12%4$" cluster/slurm/units.sbatch || fail "units.sbatch: $(cat cluster/slurm/units.sbatch)"
grep -q "^#SBATCH --partition=test$" cluster/slurm/merge.sbatch || fail "merge.sbatch lacks the option"
[ -z "$(squeue -h)" ] || fail "--dry-run submitted jobs"

"$batch" --study study.json --out cluster --slurm --jobs 4 --slurm-option "--partition=test" >submitted.txt ||
  fail "--slurm: status $? $(cat submitted.txt)"
array="$(sed -n 's/^submitted job array \([0-9]*\):.*/\1/p' submitted.txt)"
merge="$(sed -n 's/.*; merge job \([0-9]*\) after it$/\1/p' submitted.txt)"
[ -n "$array" ] && [ -n "$merge" ] || fail "no job ids in: $(cat submitted.txt)"
grep -q "squeue -j $array,$merge" submitted.txt || fail "no squeue command in: $(cat submitted.txt)"

# Waiting for the merge job.
wait_for_job "$merge"
[ "$merge_state" = "COMPLETED" ] || fail "the merge job ended $merge_state: $(cat cluster/slurm/merge.log 2>/dev/null)"
[ "$(ls cluster/slurm/unit-*.log | wc -l)" -eq 12 ] || fail "not every task left its log under slurm/"
cmp local/study.csv cluster/study.csv || fail "the Slurm run gave another study.csv than the local run"
grep -q "merged 12 of 12 units" cluster/slurm/merge.log || fail "merge.log: $(cat cluster/slurm/merge.log)"

# Nothing left to run: nothing is submitted. Two units lost: only they are.
"$batch" --study study.json --out cluster --slurm 2>again.log || fail "--slurm again: status $?"
grep -q "nothing submitted" again.log || fail "--slurm again: $(cat again.log)"
rm -rf cluster/*/rep-002
"$batch" --study study.json --out cluster --slurm --dry-run >/dev/null || fail "--slurm --dry-run after a loss"
grep -q "^#SBATCH --array=2,5,8,11%4$" cluster/slurm/units.sbatch ||
  fail "the lost units are not the array: $(grep array cluster/slurm/units.sbatch)"

# A cluster whose MaxArraySize (5: indices 0 to 4) is below the unit
# numbers: one array per window of 5 units, each task adding the window's
# first unit to its index, and the merge after all of them.
sed -i 's/^MaxArraySize=.*/MaxArraySize=5/' "$SLURM_CONF"
scontrol reconfigure || fail "scontrol reconfigure"
for _ in $(seq 1 300); do
  [ "$(scontrol show config | sed -n 's/^MaxArraySize *= *//p')" = "5" ] && break
  sleep 0.2
done
"$batch" --study study.json --out cluster --slurm --dry-run >windows.txt || fail "--slurm --dry-run in windows"
grep -q "4 units in 3 arrays" windows.txt || fail "not three windows: $(cat windows.txt)"
grep -q "'--array=2%4' .*units.sbatch' '0')$" windows.txt || fail "window 0: $(cat windows.txt)"
grep -q "'--array=0,3%4' .*units.sbatch' '5')$" windows.txt || fail "window 5: $(cat windows.txt)"
grep -q "'--array=1%4' .*units.sbatch' '10')$" windows.txt || fail "window 10: $(cat windows.txt)"
grep -q "dependency=afterany:\$array1:\$array2:\$array3 " windows.txt || fail "the merge's dependency: $(cat windows.txt)"
"$batch" --study study.json --out cluster --slurm >submitted.txt || fail "--slurm in windows: $(cat submitted.txt)"
merge="$(sed -n 's/.*; merge job \([0-9]*\) after it$/\1/p' submitted.txt)"
[ -n "$merge" ] || fail "no merge job in: $(cat submitted.txt)"
wait_for_job "$merge"
[ "$merge_state" = "COMPLETED" ] || fail "the merge after the windows ended $merge_state: $(cat cluster/slurm/merge.log)"
for log in unit-0+2.log unit-5+0.log unit-5+3.log unit-10+1.log; do
  [ -f "cluster/slurm/$log" ] || fail "no $log: $(ls cluster/slurm)"
done
grep -q "unit 8 (" cluster/slurm/unit-5+3.log || fail "task 3 of window 5 did not run unit 8: $(cat cluster/slurm/unit-5+3.log)"
cmp local/study.csv cluster/study.csv || fail "the windowed Slurm run gave another study.csv than the local run"
# A study of model files' variants through sbatch: its tasks run
# smo-batch --model-file, named beside the study file; the same study.csv
# as its local run.
mkdir -p variants/models
cat >variants/models/two.json <<'EOF'
{"sources": [{"distribution": "exponential", "rate": 0.3}, {"distribution": "erlang", "phases": 2, "rate": 0.5}],
 "service": {"distribution": "exponential", "rate": 1}, "capacity": 3, "discipline": "priority"}
EOF
cat >variants/models/loss.json <<'EOF'
{"sources": [{"distribution": "exponential", "rate": 0.5}], "service": {"distribution": "constant", "rate": 1},
 "capacity": 0}
EOF
cat >variants/s.json <<'EOF'
{"name": "variants on slurm", "modelFile": ["models/two.json", "models/loss.json"],
 "rates": {"from": 1, "to": 2, "step": 1}, "precision": 0.05, "replications": 2, "seed": 3, "exact": true}
EOF
"$batch" --study variants/s.json --out variants-local --jobs 4 2>variants-local.log ||
  fail "the variants' local run: status $? $(tail -2 variants-local.log)"
"$batch" --study variants/s.json --out variants-cluster --slurm >submitted.txt ||
  fail "--slurm of the variants: $(cat submitted.txt)"
merge="$(sed -n 's/.*; merge job \([0-9]*\) after it$/\1/p' submitted.txt)"
[ -n "$merge" ] || fail "no merge job in: $(cat submitted.txt)"
wait_for_job "$merge"
[ "$merge_state" = "COMPLETED" ] || fail "the variants' merge ended $merge_state: $(cat variants-cluster/slurm/merge.log)"
grep -q "merged 4 of 4 units" variants-cluster/slurm/merge.log || fail "merge.log: $(cat variants-cluster/slurm/merge.log)"
cmp variants-local/study.csv variants-cluster/study.csv || fail "the variants' Slurm run gave another study.csv"
[ "$(wc -l <variants-cluster/study.csv)" -eq $((1 + 2 * (2 + 1))) ] ||
  fail "the variants' study.csv: $(cat variants-cluster/study.csv)"
echo "the Slurm runs agree with the local one"
