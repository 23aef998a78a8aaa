#!/usr/bin/env bash
# smo-batch under the conditions a tester puts it in: file names that are not
# UTF-8, memory running out, two runs into one folder, special files where
# outputs go, a limit on processes, reruns, signals, rates whose model time
# cannot be stored, and failures whose reasons must be told. One case per
# call:
#   reliability_test.sh CASE SMO_BATCH DIR
# A case that cannot be set up here (no root for a process limit, a
# sanitizer build under a memory limit) skips with exit 77. Every wait on a
# run has a hang guard (timeout), never a time limit on what it measures.
set -uo pipefail
case_name="$1" batch="$(realpath "$2")" dir="$3"
fail() { echo "FAILED: $*" >&2; exit 1; }
skip() { echo "skipped: $*"; exit 77; }
guard() { timeout -k 10 "${SMO_HANG_GUARD:-600}" "$@"; }   # a hang guard for one run
# The smo-batch that the guard started as background job $1.
batchOf() {
  local pid
  for _ in $(seq 1 600); do pid=$(pgrep -P "$1" -x smo-batch | head -1); [ -n "$pid" ] && break; sleep 0.05; done
  echo "$pid"
}
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir" || exit 1

# A short textbook sweep and its replications.
tb=(--model textbook --seed 1 --from 20 --to 22 --max-events 5000)

# The temporary files an output is written to before its rename: the
# output's name and six characters of its own.
temporaries() {
  find "${1:-.}" -regextype posix-extended \
    -regex '.*/\.?(laststat\.rez|fileout\.dat|results\.csv|run\.json|summary\.csv|chart-[PM][123]\.png|report(\.html|\.pdf|-[PM]\.(png|svg|pdf))|progress\.log)\.[A-Za-z0-9]{6}' |
    sort
}

# Waits (with a guard) until path $1 exists.
await() {
  for _ in $(seq 1 6000); do [ -e "$1" ] && return 0; sleep 0.05; done
  fail "$1 never appeared"
}

case "$case_name" in
  names)
    # Latin-1 and CP866 names: é is the byte e9, Рез are 90 a5 a7.
    "$batch" --clock 12:34:56.78 --from 20 --to 21 --out base 2>/dev/null || fail "the base sweep"
    for pair in $'r\xe9sultats.rez\tr\\xe9sultats.rez' $'\x90\xa5\xa7.rez\t\\x90\\xa5\\xa7.rez'; do
      name=${pair%%$'\t'*} escaped=${pair#*$'\t'}
      cp base/laststat.rez "$name"
      out=$'out-\xe9'
      rm -rf "$out"
      guard "$batch" --show "$name" --report --out "$out" 2>err
      status=$?
      [ "$status" -eq 0 ] || { cat err >&2; fail "--show of $escaped ended with $status"; }
      jq -e . "$out/run.json" >/dev/null || fail "run.json of $escaped is not JSON"
      [ "$(jq -r .shownFrom "$out/run.json")" = "$escaped" ] ||
        fail "run.json names $(jq -r .shownFrom "$out/run.json"), not $escaped"
      grep -qF "$escaped" err || { cat err >&2; fail "the closing line does not name $escaped"; }
      grep -qF "out-\\xe9" err || { cat err >&2; fail "the closing line does not name the folder out-\\xe9"; }
      if command -v xmllint >/dev/null; then
        xmllint --noout --nonet "$out/report.html" || fail "report.html of $escaped is not well-formed"
      fi
      grep -qF "Saved results ${escaped//\\/\\\\}" "$out/report.html" 2>/dev/null ||
        grep -qF "$escaped" "$out/report.html" || fail "report.html does not name $escaped"
      if command -v pdftotext >/dev/null; then
        pdftotext "$out/report.pdf" - | grep -qF "$escaped" || fail "report.pdf does not name $escaped"
      fi
      iconv -f utf-8 -t utf-8 "$out/report.html" >/dev/null || fail "report.html is not UTF-8"
    done
    # A refusal quotes what was typed with the same escape, as one line.
    "$batch" --from $'2\xe9' --out refused 2>err && fail "a rate 2\\xe9 was taken"
    grep -qF '"2\xe9" is not a number' err || { cat err >&2; fail "the refusal does not quote 2\\xe9"; }
    iconv -f utf-8 -t utf-8 err >/dev/null || fail "the refusal is not UTF-8"
    # A replicated run into a folder of such a name.
    guard "$batch" "${tb[@]}" --replications 2 --out $'reps-\xe9' 2>err || { cat err >&2; fail "replications"; }
    jq -e . $'reps-\xe9/run.json' >/dev/null || fail "the replications' run.json is not JSON"
    ;;

  memory)
    # Memory running out while the exports are made: every run ends with 0
    # or with 1 and a line naming the file and "out of memory", never by a
    # signal, and what it wrote is whole. The limit where this happens moves
    # with the build, so the limits are scanned upwards from the least one
    # the program starts at, in steps of 192 kB, until the run succeeds.
    if ldd "$batch" | grep -q 'libasan\|libtsan'; then skip "a sanitizer build reserves its memory up front"; fi
    low=4000 high=400000
    while [ $((high - low)) -gt 64 ]; do
      mid=$(((low + high) / 2))
      if (ulimit -v $mid; "$batch" --version >/dev/null 2>&1); then high=$mid; else low=$mid; fi
    done
    "$batch" --clock 12:34:56.78 --from 20 --to 30 --out saved 2>/dev/null || fail "the saved sweep"
    ten=(--model textbook --seed 1 --from 20 --to 30 --max-events 20000)
    commands=("sweep:${ten[*]} --report"
              "show:--show saved/laststat.rez --report"
              "replications:${ten[*]} --replications 3 --jobs 1 --report")
    for entry in "${commands[@]}"; do
      label=${entry%%:*}
      read -r -a args <<<"${entry#*:}"
      limit=$high seen=0
      for _ in $(seq 1 400); do
        rm -rf m
        (ulimit -v $limit; "$batch" "${args[@]}" --out m >/dev/null 2>err)
        status=$?
        case $status in
          0) break ;;
          1) grep -Eq '^smo-batch: (could not write [^ ]+: )?out of memory' err ||
               { cat err >&2; fail "$label at $limit kB: status 1 without the out-of-memory line"; }
             seen=$((seen + 1)) ;;
          2|127) ;;  # refused or not started: too little to begin with
          *) cat err >&2; fail "$label at $limit kB ended with status $status" ;;
        esac
        [ -z "$(temporaries m 2>/dev/null)" ] || fail "$label at $limit kB left $(temporaries m)"
        for f in m/report.pdf m/rep-*/report.pdf; do
          [ -e "$f" ] || continue
          tail -c 6 "$f" | grep -q '%%EOF' || fail "$label at $limit kB left a cut $f"
        done
        for f in m/*.png m/rep-*/*.png; do
          [ -e "$f" ] || continue
          tail -c 8 "$f" | od -An -c | grep -q 'I   E   N   D' || fail "$label at $limit kB left a cut $f"
        done
        for f in m/run.json m/rep-*/run.json; do
          [ -e "$f" ] || continue
          jq -e . "$f" >/dev/null 2>&1 || fail "$label at $limit kB left a cut $f"
        done
        limit=$((limit + 192))
      done
      [ "$status" -eq 0 ] || fail "$label never succeeded up to $limit kB"
      echo "$label: $seen runs ran out of memory and said so; whole from $limit kB"
    done
    ;;

  lock)
    # Run A holds its folder; run B into it is refused at once, naming the
    # folder and A's pid, and A's replications are all A's.
    slow=(--model textbook --from 20 --to 30 --max-events 300000 --jobs 2 --out same)
    timeout -k 10 "${SMO_HANG_GUARD:-600}" "$batch" "${slow[@]}" --seed 1 --replications 12 2>a.err &
    a=$!
    await same/rep-001
    apid=$(batchOf $a)
    guard "$batch" "${slow[@]}" --seed 2 --replications 6 2>b.err
    status=$?
    kill -0 $a 2>/dev/null || fail "run A ended before run B was tried; the check proves nothing"
    [ "$status" -eq 2 ] || { cat b.err >&2; fail "run B into A's folder ended with $status, not 2"; }
    [ "$(wc -l <b.err)" -eq 1 ] || { cat b.err >&2; fail "run B's refusal is not one line"; }
    grep -q '"same"' b.err && grep -q "$apid" b.err || { cat b.err >&2; fail "run B's refusal names not the folder and pid $apid"; }
    wait $a || { cat a.err >&2; fail "run A failed"; }
    seed1=$(jq -r '.replicationSeeds[0].seed' same/run.json)
    [ "$seed1" = 1 ] || fail "the run.json of the folder is not A's"
    for i in 001 006 007 012; do
      want=$(jq ".replicationSeeds[$((10#$i - 1))].seed" same/run.json)
      [ "$(jq .seed same/rep-$i/run.json)" = "$want" ] || fail "rep-$i holds another run's replication"
    done
    # Plain sweeps share a folder as before.
    guard "$batch" "${tb[@]}" --out shared 2>p1.err &
    p=$!
    guard "$batch" "${tb[@]}" --out shared 2>p2.err || { cat p2.err >&2; fail "a second plain sweep into a shared folder"; }
    wait $p || { cat p1.err >&2; fail "the first plain sweep into a shared folder"; }
    ;;

  specials)
    # A FIFO or a link where a replication's progress.log goes: no hang, the
    # link not followed, the replication failed with a reason.
    mkdir -p ff/rep-001 && mkfifo ff/rep-001/progress.log
    guard "$batch" "${tb[@]}" --replications 1 --out ff 2>err
    status=$?
    [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || fail "the FIFO named progress.log hung the run"
    [ "$status" -eq 3 ] || { cat err >&2; fail "ended with $status, not 3"; }
    grep -q 'progress.log' err && grep -q 'not a regular file' err || { cat err >&2; fail "the reason is not told"; }
    echo "keep me" >victim
    mkdir -p ln/rep-001 && ln -s ../../victim ln/rep-001/progress.log
    guard "$batch" "${tb[@]}" --replications 1 --out ln 2>err
    [ "$(cat victim)" = "keep me" ] || fail "the link named progress.log was written through"
    ;;

  fork)
    # Processes limited to a few at once: a refused fork waits for a
    # running replication and tries again, so all succeed.
    [ "$(id -u)" -eq 0 ] || skip "setting a process limit for a fresh user needs root"
    command -v setpriv >/dev/null || skip "setpriv is not installed"
    chmod 777 .
    uid=$((40000 + RANDOM % 20000))
    as_user() { setpriv --reuid=$uid --regid=$uid --clear-groups -- "$@"; }
    as_user bash -c "ulimit -u 4; exec timeout -k 10 600 '$batch' ${tb[*]} --replications 20 --jobs 16 --out few" 2>err
    status=$?
    [ "$status" -eq 0 ] || { cat err >&2; fail "under a limit of 4 processes: status $status"; }
    grep -q '20 replications (0 failed)' err || { cat err >&2; fail "not all 20 ran"; }
    # None can start at all: each fails with the reason, naming no log. (In a
    # sanitizer build LeakSanitizer needs a thread of its own at exit, which
    # this limit refuses too, so it does not look for leaks here.)
    as_user env ASAN_OPTIONS=detect_leaks=0 bash -c "ulimit -u 1; exec '$batch' ${tb[*]} --replications 2 --out none" 2>err
    status=$?
    [ "$status" -eq 3 ] || { cat err >&2; fail "with no process to spare: status $status, not 3"; }
    grep -q 'could not be started: Resource temporarily unavailable' err || { cat err >&2; fail "no reason"; }
    if grep -q 'progress.log' err; then cat err >&2; fail "names a progress.log that does not exist"; fi
    ;;

  rerun)
    # Six replications, then three into the same folder: the three that are
    # not the new run's go, and a folder holding what is not ours refuses.
    guard "$batch" "${tb[@]}" --replications 6 --out re 2>/dev/null || fail "six replications"
    guard "$batch" "${tb[@]}" --replications 3 --out re 2>err || { cat err >&2; fail "three replications"; }
    [ "$(cd re && ls -d rep-* | tr '\n' ' ')" = "rep-001 rep-002 rep-003 " ] ||
      fail "after the rerun: $(cd re && ls -d rep-* | tr '\n' ' ')"
    [ "$(jq .replications re/run.json)" = 3 ] || fail "run.json does not name three"
    # Someone's own file in a folder the run does not own: refused, kept.
    guard "$batch" "${tb[@]}" --replications 6 --out re 2>/dev/null || fail "six again"
    echo "notes" >re/rep-005/my-notes.txt
    guard "$batch" "${tb[@]}" --replications 3 --out re 2>err
    status=$?
    [ "$status" -eq 2 ] || { cat err >&2; fail "a foreign file in rep-005: status $status, not 2"; }
    grep -q 'rep-005' err || { cat err >&2; fail "the refusal does not name rep-005"; }
    [ "$(cat re/rep-005/my-notes.txt)" = notes ] || fail "the foreign file was touched"
    # An interrupted rerun leaves no summary of another run beside it.
    rm re/rep-005/my-notes.txt
    guard "$batch" --model textbook --seed 7 --from 20 --to 30 --max-events 3000000 --replications 6 --jobs 1 \
      --out re 2>/dev/null &
    r=$!
    for _ in $(seq 1 6000); do [ -e re/summary.csv ] || break; sleep 0.05; done
    await re/rep-001/progress.log
    kill -TERM $r
    wait $r
    # Either none, or the new run's own of the replications that finished.
    if [ -e re/run.json ]; then
      [ "$(jq .runSeed re/run.json)" = 7 ] || fail "the interrupted rerun left the earlier run's run.json"
    fi
    if [ -e re/summary.csv ] && [ ! -e re/run.json ]; then fail "a summary.csv without its run.json"; fi
    ;;

  signals)
    # SIGHUP (a closed terminal) is handled as SIGTERM in the parent and in
    # every replication; the run ends with 129 and leaves no temporary file.
    long=(--model textbook --seed 3 --from 20 --to 30 --max-events 3000000 --replications 4)
    setsid timeout -k 10 "${SMO_HANG_GUARD:-600}" "$batch" "${long[@]}" --jobs 2 --out hup 2>/dev/null &
    s=$!
    await hup/rep-002/progress.log
    p=$(batchOf $s)
    [ -n "$p" ] || fail "the run is not running"
    for q in $p $(pgrep -P "$p"); do
      caught=$(awk '/^SigCgt/ { print $2 }' /proc/$q/status)
      (( (0x$caught & 1) == 1 )) || fail "process $q does not catch SIGHUP (SigCgt $caught)"
    done
    kill -HUP -- -"$(ps -o pgid= -p "$p" | tr -d ' ')"
    wait $s
    status=$?
    [ "$status" -eq 129 ] || fail "SIGHUP ended the run with $status, not 129"
    [ -z "$(temporaries hup)" ] || fail "left $(temporaries hup)"
    # A replication killed outright: the parent removes its temporary files.
    timeout -k 10 "${SMO_HANG_GUARD:-600}" "$batch" "${long[@]}" --jobs 1 --out kill 2>err &
    r=$!
    await kill/rep-001/progress.log
    child=$(batchOf "$(batchOf $r)")
    [ -n "$child" ] || fail "replication 1 is not running"
    : >kill/rep-001/chart-P1.png.Ab12Cd
    : >kill/rep-001/laststat.rez.Xy34Zw
    kill -KILL "$child"
    wait $r
    [ -z "$(temporaries kill)" ] || fail "a killed replication left $(temporaries kill)"
    # A rerun removes what an earlier run left.
    : >kill/rep-002/results.csv.Qw56Er
    guard "$batch" "${tb[@]}" --replications 4 --out kill 2>/dev/null || fail "the rerun"
    [ -z "$(temporaries kill)" ] || fail "the rerun kept $(temporaries kill)"
    ;;

  overflow)
    # Source rates whose intervals pass the largest real: refused in one
    # line before anything is written.
    for args in "--sources 1e-38,1,1 --clock 12:34:56.78" "--model textbook --sources 1e-37,1e-37,1e-37"; do
      read -r -a a <<<"$args"
      rm -rf e205
      guard "$batch" "${a[@]}" --from 20 --to 20 --max-events 20000 --out e205 >out 2>err
      status=$?
      [ "$status" -eq 2 ] || { cat out err >&2; fail "$args: status $status, not 2"; }
      [ "$(wc -l <err)" -eq 1 ] && grep -q '^smo-batch: --sources' err || { cat err >&2; fail "$args: not one line"; }
      [ ! -s out ] || fail "$args: $(cat out)"
      [ ! -e e205 ] || [ -z "$(ls -A e205)" ] || fail "$args: wrote into e205"
    done
    # Rates inside that limit whose model time still passes it over a long
    # realization: the overflow report, and a line saying what and where.
    guard "$batch" --model textbook --sources 1e-36,1e-36,1e-36 --from 20 --to 20 --max-events 20000 \
      --out mid >out 2>err
    status=$?
    [ "$status" -eq 205 ] || { cat out err >&2; fail "the model time's overflow: status $status, not 205"; }
    grep -q 'grew past the largest number a real holds .* device rate 20' err || { cat err >&2; fail "no word of why"; }
    # Rates well inside the limit still run and are not refused.
    guard "$batch" --sources 1e-30,1,1 --clock 12:34:56.78 --from 20 --to 20 --max-events 2000 --out fits \
      2>err || { cat err >&2; fail "a small rate that fits was refused"; }
    ;;

  messages)
    # (1) Too few descriptors: the chart's failure says why.
    "$batch" --clock 12:34:56.78 --from 20 --to 21 --out few 2>/dev/null || fail "the plain sweep"
    # (Whether a limit makes a chart fail depends on how many descriptors
    # its writing takes; any failure it makes must say why.)
    for n in 3 4 5 6 7 8 9 10; do
      (ulimit -n $n; "$batch" --clock 12:34:56.78 --from 20 --to 21 --out few 2>err)
      if grep -q 'could not write' err; then
        grep -Eq 'could not write [^ ]+: .+' err || { cat err >&2; fail "ulimit -n $n: no reason"; }
      fi
    done
    # (2) A loop of links is not "no such file".
    ln -s loop1 loop2 && ln -s loop2 loop1
    "$batch" --show loop1 --out l 2>err && fail "a loop was shown"
    grep -q 'Too many levels of symbolic links' err || { cat err >&2; fail "the loop's reason"; }
    # (3) --precision below the least: the real lower limit.
    "$batch" --model textbook --precision 1e-300 --out p 2>err && fail "--precision 1e-300 was taken"
    grep -Eq 'at least [0-9.]+e-[0-9]+' err || { cat err >&2; fail "the lower limit is not told"; }
    # (4) A file that is not a results file at all: refused with 2.
    "$batch" --show /proc/self/mem --out pm >out 2>err
    status=$?
    [ "$status" -eq 2 ] || { cat out err >&2; fail "--show /proc/self/mem: $status, not 2"; }
    [ "$(wc -l <err)" -eq 1 ] || { cat err >&2; fail "not one line"; }
    # (5) The disk full under a replication (a file size limit, whose
    # signal is ignored as a full disk would not send it).
    (trap '' XFSZ; ulimit -f 1; "$batch" "${tb[@]}" --replications 1 --out full 2>err)
    status=$?
    [ "$status" -eq 3 ] || { cat err >&2; fail "disk full: status $status, not 3"; }
    grep -q 'disk full' err || { cat err >&2; fail "the failed replication does not say disk full"; }
    grep -q 'cannot write\|could not write' err || { cat err >&2; fail "the replication's own message is lost"; }
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
